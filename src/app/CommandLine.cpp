#include "CommandLine.h"

namespace relvano::app {

std::optional<CommandLine> CommandLine::parse(const QStringList& arguments, QString& error) {
    CommandLine line;
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"--help" || argument == u"-h") {
            line.action = Action::Help;
        } else if (argument == u"--version") {
            line.action = Action::Version;
        } else if (argument == u"--headless") {
            line.headless = true;
        } else if (argument == u"--export") {
            line.action = Action::Export;
        } else if (argument == u"--init-device-db") {
            line.action = Action::InitDeviceDb;
        } else if (argument == u"--app-dir" || argument.startsWith(u"--app-dir=")) {
            if (argument == u"--app-dir") {
                if (i + 1 >= arguments.size()) {
                    error = QStringLiteral("--app-dir needs a folder");
                    return std::nullopt;
                }
                line.appDir = arguments.at(++i);
            } else {
                line.appDir = argument.mid(10);
            }
            if (line.appDir.isEmpty()) {
                error = QStringLiteral("--app-dir needs a folder");
                return std::nullopt;
            }
        } else if (argument.startsWith(u"--")) {
            error = QStringLiteral("unknown option %1").arg(argument);
            return std::nullopt;
        } else {
            rest.append(argument);
        }
    }
    // The host window handle is the whole text after the options, as the host wrote it.
    line.hostHandle = rest.join(u' ');
    return line;
}

QString CommandLine::helpText() {
    return QStringLiteral(
        "Usage:\n"
        "  relvano [--app-dir DIR] [--headless] [HANDLE]  run the server (HANDLE: host window handle, mode MSG)\n"
        "  relvano [--app-dir DIR] --export               run one export run headless, then exit\n"
        "  relvano [--app-dir DIR] --init-device-db       create PDA.db with table I_iDevice if missing\n"
        "  relvano --help | --version\n"
        "\n"
        "Options:\n"
        "  --app-dir DIR   the application folder (default: the folder of the executable)\n"
        "  --headless      run without a window: message boxes on standard error, activity and\n"
        "                  status on standard output, operator commands on standard input\n"
        "                  (generate, download PDAS TABLES, broadcast TABLES, devices, quit)\n"
        "  --help          show this help\n"
        "  --version       show the version\n");
}

} // namespace relvano::app
