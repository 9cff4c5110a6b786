// The line commands, one interpreter for standard input and every client: the number lists, the
// commands --help lists being exactly the interpreter's, quit only from standard input, and the
// queue that runs every source's commands one at a time in the order they arrive.
#include "console/LineCommands.h"
#include "console/CommandQueue.h"
#include "console/ConsolePublisher.h"
#include "console/LineSink.h"
#include "console/Server.h"
#include "devices/DeviceLine.h"
#include "foundation/Gbk.h"
#include "support/FakeRadioControl.h"
#include "support/PrintQString.h"
#include "support/TempAppFolder.h"

#include "PublishedServer.h"

#include <gtest/gtest.h>

using namespace relvano;
using console::LineCommands;
using Origin = console::LineCommands::Origin;
using namespace Qt::StringLiterals;

namespace {

// Decimal numbers with a sign or blanks around them; a NUL ends a number for QString::toInt, not
// for the list.
TEST(LineCommands, NumberLists) {
    const std::vector<std::pair<QString, std::optional<QList<int>>>> cases{
        {u"5,7"_s, QList<int>{5, 7}}, {u"7"_s, QList<int>{7}},     {u"6,1,6"_s, QList<int>{6, 1, 6}},
        {u""_s, std::nullopt},        {u"5,,7"_s, std::nullopt},   {u"5;7"_s, std::nullopt},
        {u"x"_s, std::nullopt},       {u"0x5"_s, std::nullopt},    {u" +7 ,-0"_s, QList<int>{7, 0}},
        {u"7\0"_s, std::nullopt},     {u"5,7\0x"_s, std::nullopt},
    };
    for (const auto& [text, numbers] : cases)
        EXPECT_EQ(LineCommands::parseNumberList(text), numbers) << text.toStdString();
}

// A started server with PDA 7 in its text table and a fake radio; its console is the publisher over
// a recording console.
class LineCommandsServer : public ::testing::Test, protected relvano::testing::PublishedServer {
protected:
    LineCommandsServer() {
        folder.writeFile(u"MainSet.ini"_s, "[NotifyMode]\r\nMode=\r\n[DeviceSave]\r\nMode=TXT\r\n");
        folder.writeFile(u"TXT/设备表.TXT"_s, devices::formatDeviceLine(devices::DeviceTypePDA, 7, 0x1234) + "\r\n");
        folder.writeFile(u"TXT/菜品类别表.TXT"_s, "categories");
        server.Form_Load(QString());
    }

    // Runs a line as a client's command and gives its lines.
    std::shared_ptr<console::CollectedLines> run(const QString& line, Origin origin, bool* ok = nullptr) {
        auto lines = std::make_shared<console::CollectedLines>();
        const bool result = commands.execute(line, *lines, origin);
        if (ok)
            *ok = result;
        return lines;
    }

    LineCommands commands{server, publisher};
    console::CommandQueue queue{commands, publisher};
};

TEST_F(LineCommandsServer, EveryCommandTheHelpListsIsTheInterpretersAndNoOther) {
    int quits = 0;
    commands.setQuitHandler([&quits] { ++quits; });
    server.setExportRunner([](foundation::Foundation&) { return true; });
    for (const LineCommands::Help& help : LineCommands::help()) {
        QString line = help.form;
        line.replace(u"[PDAS]"_s, u"7"_s).replace(u"PDAS"_s, u"7"_s).replace(u"TABLES"_s, u"0"_s);
        SCOPED_TRACE(line.toStdString());
        bool ok = false;
        const auto lines = run(line, Origin::StandardInput, &ok);
        EXPECT_TRUE(ok) << lines->err.join(u'\n').toStdString();
        EXPECT_TRUE(lines->err.isEmpty());
    }
    EXPECT_EQ(quits, 1);

    bool ok = true;
    const auto unknown = run(u"fly 7"_s, Origin::StandardInput, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(unknown->err,
              QStringList{u"Unknown command: fly 7 (commands: generate, download PDAS TABLES, "
                          u"broadcast TABLES, devices, downloads, resend [PDAS], update [PDAS], quit)"_s});
}

TEST_F(LineCommandsServer, QuitIsTakenFromStandardInputOnly) {
    int quits = 0;
    commands.setQuitHandler([&quits] { ++quits; });
    bool ok = true;
    const auto refused = run(u"quit"_s, Origin::Client, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(refused->err, QStringList{u"quit: only the server's standard input can close it"_s});
    EXPECT_EQ(quits, 0);
}

TEST_F(LineCommandsServer, CommandsArrivingWhileOneRunsWaitTheirTurnInOrder) {
    QStringList finished;
    auto note = [&finished](const QString& name) { return [&finished, name](bool ok) { finished.append(name); }; };
    auto outer = std::make_shared<console::CollectedLines>();
    auto stdinLines = std::make_shared<console::CollectedLines>();
    auto later = std::make_shared<console::CollectedLines>();
    // The export lets events through: two commands arrive meanwhile, one of them from standard input.
    server.setExportRunner([&](foundation::Foundation&) {
        queue.submit(u"downloads"_s, Origin::StandardInput, stdinLines, note(u"stdin downloads"_s));
        queue.submit(u"download 7 0"_s, Origin::Client, later, note(u"client download"_s));
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_TRUE(queue.busy());
        publisher.tableFinished(u"菜品表"_s, true, 3, 0.5);
        return true;
    });
    queue.submit(u"generate"_s, Origin::Client, outer, note(u"client generate"_s));

    EXPECT_EQ(finished, (QStringList{u"client generate"_s, u"stdin downloads"_s, u"client download"_s}));
    EXPECT_FALSE(queue.busy());
    // A client's command gets what the headless console writes meanwhile; standard input's lines
    // are the headless console's own.
    EXPECT_EQ(outer->out, (QStringList{u"export: 菜品表 3 rows 0.500 s"_s, u"generate: done"_s}));
    EXPECT_EQ(stdinLines->out, QStringList{u"downloads: 0"_s});
    EXPECT_EQ(later->out, QStringList{u"download: PDA 7 菜品类别表 queued 0/1"_s});
    EXPECT_EQ(radio->frames.size(), 1);
}

} // namespace
