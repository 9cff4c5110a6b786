/*
 * Turns the program's arguments into one CommandLine value or an error text, and puts together the
 * help. Parsing goes through the arguments once, left to right; a helper that takes an option's
 * value moves the shared index onto it, so the loop never reads that value as an option. Each
 * action replaces the one before, so the last one named wins, while headless and connect stay set
 * once given. The one rule between options is checked after the loop, when their order no longer
 * matters.
 */
#include "CommandLine.h"

#include "console/DownloadConsole.h"
#include "console/LineCommands.h"

namespace relvano::app {

namespace {

// The value of an option written "--option VALUE" or "--option=VALUE"; false with error when there
// is none. what: what the value is, for the error.
bool takeValue(const QStringList& arguments, qsizetype& i, QStringView option, QString& value, QStringView what,
               QString& error) {
    const QString& argument = arguments.at(i);
    if (argument == option) {
        // Moving i here makes the caller's loop go on behind the value. The next argument is taken
        // as it stands, even when it begins with "--".
        if (i + 1 < arguments.size())
            value = arguments.at(++i);
    } else {
        // The caller has matched the option with isOption, so what follows the name is '='. For
        // "--app-dir=/srv/x" the name has 9 characters and mid(10) gives "/srv/x".
        value = argument.mid(option.size() + 1);
    }
    // Blanks alone count as no value, but a value that passes keeps the blanks around it.
    if (value.trimmed().isEmpty()) {
        error = option + u" needs " + what;
        return false;
    }
    return true;
}

bool takeFolder(const QStringList& arguments, qsizetype& i, QStringView option, QString& folder, QString& error) {
    return takeValue(arguments, i, option, folder, u"a folder", error);
}

// "--command" and "--command=stop" match, "--commands" does not and ends as an unknown option.
bool isOption(const QString& argument, QStringView option) {
    return argument == option || (argument.startsWith(option) && argument.mid(option.size()).startsWith(u'='));
}

} // namespace

std::optional<CommandLine> CommandLine::parse(const QStringList& arguments, QString& error) {
    CommandLine line;
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"--help" || argument == u"-h") {
            // Parsing goes on after help, so a bad option later in the line still gives an error
            // instead of the help.
            line.action = Action::Help;
        } else if (argument == u"--version") {
            line.action = Action::Version;
        } else if (argument == u"--headless") {
            line.headless = true;
        } else if (argument == u"--export") {
            line.action = Action::Export;
        } else if (argument == u"--init-device-db") {
            line.action = Action::InitDeviceDb;
        } else if (argument == u"--check-setup") {
            line.action = Action::CheckSetup;
        } else if (argument == u"--set-password") {
            line.action = Action::SetPassword;
        } else if (argument == u"--connect") {
            line.connect = true;
        } else if (isOption(argument, u"--init-app-dir")) {
            line.action = Action::InitAppDir;
            if (!takeFolder(arguments, i, u"--init-app-dir", line.newAppDir, error))
                return std::nullopt;
        } else if (isOption(argument, u"--command")) {
            // The line command has to be one argument, so its blanks need quotes in a shell:
            // without them, --command download 1 2 leaves "download" here and "1 2" in hostHandle.
            line.action = Action::Command;
            if (!takeValue(arguments, i, u"--command", line.command, u"a line command", error))
                return std::nullopt;
        } else if (isOption(argument, u"--app-dir")) {
            if (!takeFolder(arguments, i, u"--app-dir", line.appDir, error))
                return std::nullopt;
        } else if (argument.startsWith(u"--")) {
            // This test must follow the known options, as they begin with "--" too. Options
            // without a value are compared whole, so "--headless=1" also ends here.
            error = QStringLiteral("unknown option %1").arg(argument);
            return std::nullopt;
        } else {
            // Text with a single dash, such as "-x", is no option either and joins the handle;
            // only -h is known above.
            rest.append(argument);
        }
    }
    // Both orders of the two options pass. An action named after --check-setup replaces it, so
    // "--check-setup --connect --export" is refused.
    if (line.connect && line.action != Action::CheckSetup) {
        error = QStringLiteral("--connect goes with --check-setup");
        return std::nullopt;
    }
    // The host window handle is the whole text after the options, as the host wrote it.
    line.hostHandle = rest.join(u' ');
    return line;
}

foundation::AppFolder CommandLine::folder() const {
    return appDir.isEmpty() ? foundation::AppFolder::ofExecutable() : foundation::AppFolder(appDir);
}

QString CommandLine::helpText() {
    QString text = QStringLiteral(
        "Usage:\n"
        "  relvano [--app-dir DIR] [--headless] [HANDLE]  run the server (HANDLE: host window handle, mode MSG)\n"
        "  relvano [--app-dir DIR] --export               run one export run headless, then exit\n"
        "  relvano [--app-dir DIR] --init-device-db       create PDA.db with table I_iDevice if missing\n"
        "  relvano --init-app-dir DIR                     make an application folder from the installed template\n"
        "                                                 (files already there are kept)\n"
        "  relvano [--app-dir DIR] --check-setup [--connect]\n"
        "                                                 check the installation, one line per item:\n"
        "                                                 ok: ITEM, or problem: ITEM: WHAT TO DO; exit 0 when\n"
        "                                                 nothing is wrong (--connect: also open the restaurant\n"
        "                                                 database)\n"
        "  relvano [--app-dir DIR] --command \"LINE\"       run one line command on the folder's running server\n"
        "                                                 through its console socket (DIR/run/console.sock):\n"
        "                                                 its lines on standard output and error; exit 0 when\n"
        "                                                 it succeeded, 1 when it was refused or failed, 2 when\n"
        "                                                 no server runs there\n"
        "  relvano [--app-dir DIR] --set-password         set the web console's password (read twice from a\n"
        "                                                 terminal, once from other input; 8 characters or more)\n"
        "  relvano --help | --version\n"
        "\n"
        "Options:\n"
        "  --app-dir DIR   the application folder (default: the folder of the executable)\n"
        "  --headless      run without a window: message boxes on standard error, activity and\n"
        "                  status on standard output, line commands on standard input\n"
        "  --help          show this help\n"
        "  --version       show the version\n"
        "\n"
        "Line commands (standard input of a headless server, --command, the console socket):\n");
    // leftJustified pads a short form to 22 characters and leaves a longer one whole, which only
    // pushes its description to the right.
    for (const console::LineCommands::Help& command : console::LineCommands::help())
        text += u"  " + command.form.leftJustified(22) + u' ' + command.description + u'\n';
    // The boxes are numbered from 0, and each number stands before its caption, as in "0 caption,
    // 1 caption".
    QStringList boxes;
    for (int index = 0; index < console::DownloadConsole::TableCount; ++index)
        boxes.append(QString::number(index) + u' ' + console::DownloadConsole::tableCaption(index));
    text += u"  PDAS: PDA numbers of the download console's PDA tree; TABLES: table boxes\n  (" + boxes.join(u", ") +
            u").\n";
    return text;
}

} // namespace relvano::app
