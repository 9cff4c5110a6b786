// The relvano command line: actions, the application folder, the installation's options and the
// mistakes it refuses.
#include "CommandLine.h"
#include "console/LineCommands.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using relvano::app::CommandLine;
using namespace Qt::StringLiterals;

namespace {

// One row of the table below. When action is empty, only the refusal and its error text are
// compared; otherwise the remaining fields are, and error stays unused.
struct Case {
    QStringList arguments;
    std::optional<CommandLine::Action> action; // nothing: refused
    QString appDir;
    QString newAppDir;
    bool connect = false;
    QString error;
};

TEST(CommandLineTest, ParsesEachForm) {
    using Action = CommandLine::Action;
    // Values are tried both as the next argument and after "=", and an empty value after "=" must
    // be refused with the same text as a missing one. The --connect rows show that its place
    // relative to --check-setup does not matter, while alone or with --export it is refused. The
    // last two rows guard against matching an option by its beginning: --app-dirx must not be
    // taken for --app-dir.
    const Case cases[] = {
        {{}, Action::Run, {}, {}, false, {}},
        {{u"--app-dir"_s, u"/srv/a"_s, u"4660"_s}, Action::Run, u"/srv/a"_s, {}, false, {}},
        {{u"--init-app-dir"_s, u"/var/lib/relvano"_s}, Action::InitAppDir, {}, u"/var/lib/relvano"_s, false, {}},
        {{u"--init-app-dir=/var/lib/relvano"_s}, Action::InitAppDir, {}, u"/var/lib/relvano"_s, false, {}},
        {{u"--check-setup"_s}, Action::CheckSetup, {}, {}, false, {}},
        {{u"--app-dir=/srv/a"_s, u"--check-setup"_s, u"--connect"_s}, Action::CheckSetup, u"/srv/a"_s, {}, true, {}},
        {{u"--connect"_s, u"--check-setup"_s}, Action::CheckSetup, {}, {}, true, {}},
        {{u"--init-app-dir"_s}, std::nullopt, {}, {}, false, u"--init-app-dir needs a folder"_s},
        {{u"--init-app-dir="_s}, std::nullopt, {}, {}, false, u"--init-app-dir needs a folder"_s},
        {{u"--app-dir"_s}, std::nullopt, {}, {}, false, u"--app-dir needs a folder"_s},
        {{u"--connect"_s}, std::nullopt, {}, {}, false, u"--connect goes with --check-setup"_s},
        {{u"--export"_s, u"--connect"_s}, std::nullopt, {}, {}, false, u"--connect goes with --check-setup"_s},
        {{u"--app-dirx"_s}, std::nullopt, {}, {}, false, u"unknown option --app-dirx"_s},
        {{u"--check-setups"_s}, std::nullopt, {}, {}, false, u"unknown option --check-setups"_s},
    };
    for (const Case& test : cases) {
        // Names the row in every failure message, since all rows share the same expectations.
        SCOPED_TRACE(test.arguments.join(u' ').toStdString());
        QString error;
        const std::optional<CommandLine> line = CommandLine::parse(test.arguments, error);
        if (!test.action) {
            EXPECT_FALSE(line.has_value());
            EXPECT_EQ(error, test.error);
            // A refused line holds no value, so the dereferences below must not be reached.
            continue;
        }
        // A failure here leaves the whole test, so the rows after it do not run.
        ASSERT_TRUE(line.has_value()) << error.toStdString();
        EXPECT_EQ(line->action, *test.action);
        EXPECT_EQ(line->appDir, test.appDir);
        EXPECT_EQ(line->newAppDir, test.newAppDir);
        EXPECT_EQ(line->connect, test.connect);
    }
}

TEST(CommandLineTest, HelpNamesTheInstallationCommandsAndEveryLineCommandOfTheInterpreter) {
    const QString help = CommandLine::helpText();
    EXPECT_TRUE(help.contains(u"relvano --init-app-dir DIR"_s));
    EXPECT_TRUE(help.contains(u"relvano [--app-dir DIR] --check-setup [--connect]"_s));
    EXPECT_TRUE(help.contains(u"relvano [--app-dir DIR] --command \"LINE\""_s));
    // One line per command, its form first: the list the interpreter itself works from.
    const QStringList helpLines = help.split(u'\n');
    // The commands come from the interpreter's own list, so one added there without a line in the
    // help text fails here.
    for (const relvano::console::LineCommands::Help& command : relvano::console::LineCommands::help()) {
        SCOPED_TRACE(command.form.toStdString());
        // The form is escaped so that its punctuation is matched literally. At least two spaces
        // must follow it before the description: a longer command that merely starts with the same
        // words, with one space after them, is not counted. Exactly one match means the command is
        // neither missing nor listed twice.
        EXPECT_EQ(helpLines.filter(QRegularExpression(u"^  "_s + QRegularExpression::escape(command.form) + u"  +\\S"_s))
                      .size(),
                  1);
    }
}

TEST(CommandLineTest, CommandTakesTheLineWholeAndRefusesNone) {
    QString error;
    // The line command is a single argument with spaces and a comma inside, and must come back
    // unsplit.
    const std::optional<CommandLine> line =
        CommandLine::parse({u"--app-dir"_s, u"/srv/a"_s, u"--command"_s, u"download 5,7 1"_s}, error);
    ASSERT_TRUE(line.has_value()) << error.toStdString();
    EXPECT_EQ(line->action, CommandLine::Action::Command);
    EXPECT_EQ(line->command, u"download 5,7 1"_s);
    EXPECT_EQ(CommandLine::parse({u"--command=devices"_s}, error)->command, u"devices"_s);
    EXPECT_FALSE(CommandLine::parse({u"--command"_s}, error).has_value());
    EXPECT_EQ(error, u"--command needs a line command"_s);
    // A line of blanks alone counts as no command.
    EXPECT_FALSE(CommandLine::parse({u"--command= "_s}, error).has_value());
}

} // namespace
