// relvano-radio-sim together with the radio control: registration, an upload, a reply with its
// confirmation, downloads; and the simulator binary driven by its line commands.
#include "RadioSim.h"
#include "DownloadAssembler.h"
#include "foundation/Gbk.h"
#include "radio/CoordinatorLink.h"
#include "support/RecordingRadioEvents.h"
#include "support/TempAppFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace relvano;
using namespace relvano::radio;
using namespace relvano::radiosim;
using relvano::testing::RecordingRadioEvents;
using Kind = RecordingRadioEvents::Kind;

namespace {

// An upper limit only: qWaitFor returns as soon as its condition holds, so a passing test does not
// wait this long.
constexpr int SimWaitMs = 10000;

// Download frames of a file the way the server cuts it: 20,000-byte chunks, count ⌈length / 20,000⌉.
QList<QByteArray> downloadFrames(const QByteArray& file, quint8 pdaNumber) {
    QList<QByteArray> frames;
    // Rounds up in integers: 45,001 bytes give 65,000 / 20,000 = 3 chunks and 60,000 give exactly
    // 3. An empty file gives no frames at all.
    const int count = int((file.size() + 19999) / 20000);
    for (int chunk = 1; chunk <= count; ++chunk) {
        const QByteArray part = file.mid(qsizetype(chunk - 1) * 20000, 20000);
        // The length field counts the seven header bytes too, so a full chunk carries 20,007,
        // written high byte first as 4E 27.
        const int length = int(part.size()) + 7;
        QByteArray frame;
        // Count and chunk number take one byte each, so files passed to this helper must stay
        // within 255 chunks. Chunks are numbered from 1.
        frame.append(char(0x04)).append(char(pdaNumber)).append(char(0)).append(char(count)).append(char(chunk));
        frame.append(char(length >> 8)).append(char(length)).append(part);
        frames.append(frame);
    }
    return frames;
}

// Without the i / 256 term the bytes would repeat every 256 positions. With it byte 256 is 1 where
// byte 0 is 0, so a misplaced chunk changes the content. A shorter pattern is always the beginning
// of a longer one.
QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 256) & 0xFF);
    return bytes;
}

// Runs the simulator and the link under test in one process, joined by a local TCP connection.
// Both sides make progress only while the event loop runs, so the tests wait through qWaitFor and
// never block. What the simulator prints goes to lines, and what the link reports goes to events.
class RadioSimTest : public ::testing::Test {
protected:
    // Brings the simulator up but does not connect the link, so a test can still set answers or
    // attach signal spies before it calls initialise(). The port goes into the settings after
    // listen(), because it is not known earlier.
    void start(SimOptions options) {
        options.outDir = out.path();
        sim = std::make_unique<RadioSim>(options);
        QObject::connect(sim.get(), &RadioSim::lineWritten, [this](const QString& line) { lines.append(line); });
        QString error;
        // A failed ASSERT leaves only this function, not the calling test. Callers that must stop
        // as well wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(sim->listen(&error)) << error.toStdString();
        writeMainSet(app, {QStringLiteral("[Radio]"), QStringLiteral("Port=tcp:127.0.0.1:%1").arg(sim->port())});
        // The handler has to be in place before initialise(), or the coordinator's announcement
        // and the first registrations would go unrecorded.
        link.setEventHandler(&events);
    }

    // PDAs 7 and 8, quiet, without air time; returns once both are registered.
    void startTwoPdas() {
        SimOptions options;
        // Each device is given as type, number and network address; type 3 is shown as PDA and
        // type 1 as RD.
        options.devices = {SimDeviceSpec{3, 7, 0x0007}, SimDeviceSpec{3, 8, 0x0008}};
        options.quiet = true;
        options.airRate = 0;
        ASSERT_NO_FATAL_FAILURE(start(options));
        ASSERT_EQ(link.initialise(), 1);
        ASSERT_TRUE(waitForLine(QStringLiteral("registered PDA 8 at 0x0008: accepted")));
    }

    // Searches everything written since the start, so a line that is already there satisfies it at
    // once. To wait for a repetition, count the lines instead.
    bool waitForLine(const QString& text) {
        return QTest::qWaitFor([&] { return lines.contains(text); }, SimWaitMs);
    }
    // For lines whose tail varies or is long, such as those ending in a hash and a path.
    bool waitForLineStarting(const QString& prefix) {
        return QTest::qWaitFor(
            [&] {
                for (const QString& line : lines)
                    if (line.startsWith(prefix))
                        return true;
                return false;
            },
            SimWaitMs);
    }

    // The send statuses in order of arrival: a is the queue ID, b the status, c the milliseconds
    // and d the frame length. Filtering keeps indexes steady when other events arrive in between.
    QList<RecordingRadioEvents::Event> statuses() const {
        QList<RecordingRadioEvents::Event> found;
        for (const auto& event : events.events)
            if (event.kind == Kind::SendStatus)
                found.append(event);
        return found;
    }
    qsizetype linesStarting(const QString& prefix) const {
        return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(prefix); });
    }

    // The order of the members matters, because they are destroyed in reverse. The link goes
    // first, while its handler and the foundation it was given still exist, and the simulator goes
    // before the list its line handler appends to.
    relvano::testing::TempAppFolder app;
    QTemporaryDir out;
    QStringList lines;
    std::unique_ptr<RadioSim> sim;
    RecordingRadioEvents events;
    CoordinatorLink link{*app.foundation};
};

} // namespace

TEST_F(RadioSimTest, PdaRegistersUploadsAndGetsAReplyBack) {
    SimOptions options;
    options.devices = {SimDeviceSpec{3, 5, 0x0005}};
    options.channel = 21;
    options.panId = 4660;
    options.airRate = 0;
    start(options);

    ASSERT_EQ(link.initialise(), 1);
    ASSERT_TRUE(waitForLine(QStringLiteral("registered PDA 5 at 0x0005: accepted")));
    // The line with "accepted" is written after the link's answer has come back, so both events
    // are already recorded and can be indexed.
    ASSERT_GE(events.events.size(), 2);
    EXPECT_EQ(events.events[0].kind, Kind::CoordinatorOnline);
    EXPECT_EQ(events.events[0].a, 21);
    EXPECT_EQ(events.events[0].b, 4660);
    EXPECT_EQ(events.events[1].kind, Kind::Registration);
    EXPECT_EQ(events.events[1].b, 5);
    EXPECT_EQ(events.events[1].c, 5);
    // Starts the list afresh, so that the counts and indexes below refer to the upload alone.
    events.events.clear();

    // The PDA uploads one order.
    const QByteArray content = foundation::toGbk(QStringLiteral("宫保鸡丁,1\r\n"));
    ASSERT_TRUE(sim->upload(5, "O1.TXT", content));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::UserData) == 1; }, SimWaitMs));
    // Type A0, PDA 5, serial 1 and a name of 6 bytes, followed by the name, a two-byte length and
    // the content. The length counts GBK bytes, not characters: 12 here, small enough for a high
    // byte of zero.
    QByteArray expected = QByteArray::fromHex("A0050106") + "O1.TXT";
    expected.append(char(0)).append(char(content.size())).append(content);
    EXPECT_EQ(events.events[0].bytes.toHex(), expected.toHex());
    EXPECT_EQ(events.events[0].a, 5) << "source address";

    // The server answers with A2; the PDA confirms with A3, the coordinator reports 1 then 2.
    const QByteArray reply = QByteArray::fromHex("A2050308523030352E5458540002") + "OK";
    const qint32 queueId = link.queueFrame(5, reply, qint32(reply.size()), 1);
    ASSERT_EQ(queueId, 1);
    ASSERT_TRUE(waitForLine(QStringLiteral("A2 to PDA 5 serial 3 file R005.TXT 2 bytes")));
    // The second user data event is the PDA's confirmation; the first was the upload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::UserData) == 2; }, SimWaitMs));
    QList<RecordingRadioEvents::Event> statuses;
    for (const auto& event : events.events)
        if (event.kind == Kind::SendStatus)
            statuses.append(event);
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses[0].b, 1);
    EXPECT_EQ(statuses[1].b, 2);
    EXPECT_EQ(statuses[1].a, queueId);
    EXPECT_EQ(statuses[1].c, 1) << "16 bytes at 250 kbit/s take 0.512 ms, shown as 1";
    EXPECT_EQ(statuses[1].d, reply.size());
    // The confirmation repeats the PDA number and serial of the reply. Taking the last event also
    // checks that it arrives after the final status.
    EXPECT_EQ(events.events.last().bytes, QByteArray::fromHex("A30503"));
    EXPECT_NE(events.events.last().b, events.events[0].b) << "delivery sequence numbers differ";
    // Once its final status has come, the link must no longer count the frame as outstanding.
    EXPECT_EQ(link.outstandingFrames(), 0);
}

TEST_F(RadioSimTest, RefusedRegistrationAndFramesToNobody) {
    SimOptions options;
    options.devices = {SimDeviceSpec{3, 5, 0x0005}, SimDeviceSpec{1, 9, 0x0100}};
    options.airRate = 0;
    start(options);
    // Set before initialise(), because the registrations follow INIT and each is answered with
    // this value.
    events.registrationResult = 1;
    ASSERT_EQ(link.initialise(), 1);
    ASSERT_TRUE(waitForLine(QStringLiteral("registered PDA 5 at 0x0005: refused 1 (number in use)")));
    ASSERT_TRUE(waitForLine(QStringLiteral("registered RD 9 at 0x0100: refused 1 (number in use)")));

    ASSERT_GT(link.queueFrame(0x0042, QByteArray::fromHex("A2"), 1, 1), 0);
    ASSERT_TRUE(waitForLine(QStringLiteral("frame A2 to 0x0042: no PDA there, 1 bytes")));
    // Even a frame to an empty address gets two statuses. The first is the ordinary 1, and the
    // last one carries the failure as -1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::SendStatus) == 2; }, SimWaitMs));
    EXPECT_EQ(events.events.last().b, -1);
}

TEST_F(RadioSimTest, DownloadsAreReassembledAndCheckedAtTheSimulator) {
    ASSERT_NO_FATAL_FAILURE(startTwoPdas());

    // Cut into 20,000, 20,000 and 5,001 bytes, so the test covers full chunks as well as a short
    // last one.
    const QByteArray file = patterned(45001);
    for (const QByteArray& frame : downloadFrames(file, 7))
        ASSERT_GT(link.queueFrame(7, frame, qint32(frame.size()), 1), 0);
    const QString path = QDir(out.path()).absoluteFilePath(QStringLiteral("PDA7-1.bin"));
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex());
    // The line must match exactly, so byte count, chunk count, hash and file name are all checked
    // before the saved file is read.
    ASSERT_TRUE(waitForLine(
        QStringLiteral("download complete PDA 7: 45001 bytes in 3 chunks sha256 %1 -> %2").arg(hash, path)));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), file);

    // A broadcast reaches both PDAs; a missing middle chunk shows as an incomplete download.
    const QList<QByteArray> broadcast = downloadFrames(patterned(100), 0);
    ASSERT_GT(link.queueFrame(0xFFFF, broadcast[0], qint32(broadcast[0].size()), 1), 0);
    ASSERT_TRUE(waitForLineStarting(QStringLiteral("download complete PDA 8: 100 bytes in 1 chunks")));
    ASSERT_TRUE(waitForLineStarting(QStringLiteral("download complete PDA 7: 100 bytes in 1 chunks")));
    // 60,000 bytes make exactly three chunks. Leaving out gappy[1] lets chunk 3 arrive where chunk
    // 2 is due.
    const QList<QByteArray> gappy = downloadFrames(patterned(60000), 8);
    ASSERT_GT(link.queueFrame(8, gappy[0], qint32(gappy[0].size()), 1), 0);
    ASSERT_GT(link.queueFrame(8, gappy[2], qint32(gappy[2].size()), 1), 0);
    ASSERT_TRUE(
        waitForLine(QStringLiteral("download incomplete PDA 8: chunk 3 of 3 came where chunk 2 of 3 was expected")));
    // The broadcast was PDA 8's first file, so a gappy download saved by mistake would get number
    // 2.
    EXPECT_FALSE(QFileInfo::exists(QDir(out.path()).absoluteFilePath(QStringLiteral("PDA8-2.bin"))));
}

// What each PDA holds: every different file it received whole once, with how often it came.
TEST_F(RadioSimTest, EachPdaKeepsWhatItReceivedWhole) {
    ASSERT_NO_FATAL_FAILURE(startTwoPdas());

    const QByteArray first = patterned(30000);
    const QByteArray second = patterned(10);
    // The first file comes twice, with another in between: three whole downloads but two different
    // files. The 30,000 bytes take two frames, the 10 bytes one.
    for (const QByteArray& file : {first, second, first}) {
        for (const QByteArray& frame : downloadFrames(file, 7))
            ASSERT_GT(link.queueFrame(7, frame, qint32(frame.size()), 1), 0);
    }
    // Only the first of three chunks is sent, so this download never completes and must not appear
    // among the files held.
    const QList<QByteArray> cut = downloadFrames(patterned(50000), 7);
    ASSERT_GT(link.queueFrame(7, cut[0], qint32(cut[0].size()), 1), 0);
    // Counts the lines, because waiting for one would already succeed after the first copy. The
    // second copy was queued behind the small file, so by then that one has arrived too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return linesStarting(QStringLiteral("download complete PDA 7: 30000 bytes in 2 chunks")) == 2; },
        SimWaitMs));

    const auto sha = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    };
    ASSERT_TRUE(sim->executeCommand(QStringLiteral("held")));
    ASSERT_TRUE(waitForLine(QStringLiteral("held PDA 7: 2 files, 3 whole downloads")));
    ASSERT_TRUE(waitForLine(QStringLiteral("held PDA 7 %1 30000 bytes, received 2 times").arg(sha(first))));
    ASSERT_TRUE(waitForLine(QStringLiteral("held PDA 7 %1 10 bytes, received 1 times").arg(sha(second))));
    ASSERT_TRUE(waitForLine(QStringLiteral("held PDA 8: 0 files, 0 whole downloads")));
    QFile held(QDir(out.path()).absoluteFilePath(QStringLiteral("PDA7-held.txt")));
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    // One line per different file, in the order of first arrival: hash, size and number of times
    // received.
    EXPECT_EQ(held.readAll(), sha(first) + " 30000 2\n" + sha(second) + " 10 1\n");

    // An unknown PDA still counts as an executed command; the problem is reported in the output
    // line.
    ASSERT_TRUE(sim->executeCommand(QStringLiteral("held 9")));
    ASSERT_TRUE(waitForLine(QStringLiteral("held: no PDA 9")));
}

TEST_F(RadioSimTest, AcceptedPdasUploadAFolderAndGeneratedOrders) {
    QTemporaryDir uploads;
    QFile first(uploads.filePath(QStringLiteral("A.TXT")));
    QFile second(uploads.filePath(QStringLiteral("B.TXT")));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly) && second.open(QIODevice::WriteOnly));
    first.write("first");
    second.write(foundation::toGbk(QStringLiteral("第二")));
    // Closing writes the buffered bytes to disk, so the simulator finds complete files when it
    // reads the folder.
    first.close();
    second.close();

    SimOptions options;
    options.devices = {SimDeviceSpec{3, 4, 0x0040}};
    options.uploadDir = uploads.path();
    options.orderRate = 500;
    options.orderCount = 3;
    options.airRate = 0;
    start(options);
    ASSERT_EQ(link.initialise(), 1);
    // Two files from the folder and three generated orders make five uploads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::UserData) == 5; }, SimWaitMs));
    // The wait above ends at the fifth upload. This pause gives a surplus order time to arrive, so
    // that the count below can catch it.
    QTest::qWait(200);
    QList<RecordingRadioEvents::Event> uploads_;
    for (const auto& event : events.events)
        if (event.kind == Kind::UserData)
            uploads_.append(event);
    ASSERT_EQ(uploads_.size(), 5) << "three orders, then no more";
    // The folder's files come first, in name order, and the generated orders after them.
    const char* names[] = {"A.TXT", "B.TXT", "O1.TXT", "O2.TXT", "O3.TXT"};
    for (int i = 0; i < 5; ++i) {
        const QByteArray& frame = uploads_[i].bytes;
        EXPECT_EQ(quint8(frame.at(0)), 0xA0);
        EXPECT_EQ(quint8(frame.at(1)), 4);
        EXPECT_EQ(quint8(frame.at(2)), i + 1) << "message serial numbers count up per PDA";
        // Byte 3 holds the length of the name, which starts at byte 4.
        EXPECT_EQ(frame.mid(4, quint8(frame.at(3))), QByteArray(names[i]));
        if (i > 0) {
            EXPECT_NE(uploads_[i].b, uploads_[i - 1].b) << "delivery sequence numbers";
        }
    }
    EXPECT_TRUE(uploads_[1].bytes.endsWith(foundation::toGbk(QStringLiteral("第二"))));
    EXPECT_TRUE(foundation::fromGbk(uploads_[4].bytes).contains(QStringLiteral("点菜单:3")));
}

TEST_F(RadioSimTest, InRealTimeFramesGoOutOneAfterAnother) {
    SimOptions options;
    options.devices = {SimDeviceSpec{3, 5, 0x0005}};
    options.airRate = FullAirRate;
    options.quiet = true;
    start(options);
    ASSERT_EQ(link.initialise(), 1);
    ASSERT_TRUE(waitForLine(QStringLiteral("registered PDA 5 at 0x0005: accepted")));
    // Registration events are removed because the checks below index the list directly. Any other
    // event between the statuses would therefore fail the test as well.
    events.events.clear();
    const QByteArray frame(1000, '\x01'); // 32 ms of air time
    ASSERT_EQ(link.queueFrame(5, frame, qint32(frame.size()), 1), 1);
    ASSERT_EQ(link.queueFrame(5, frame, qint32(frame.size()), 1), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::SendStatus) == 4; }, SimWaitMs));
    // Pairs of queue ID and status. Frame 2 may report 1 only after frame 1 has reported 2, which
    // shows that the frames do not overlap on the air.
    const QList<std::pair<qint32, qint32>> expected = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(events.events[i].a, expected[i].first) << i;
        EXPECT_EQ(events.events[i].b, expected[i].second) << i;
    }
    EXPECT_EQ(events.events[1].c, 32);
}

TEST(DownloadAssemblerTest, ChecksEveryFrame) {
    // One byte more than a full chunk: the second frame is the seven-byte header plus a single
    // byte of content.
    const QList<QByteArray> two = downloadFrames(patterned(20001), 3);
    QByteArray badLength = two[1];
    // Changes the low byte of the length from 8 to 9 while the frame keeps its 8 bytes.
    badLength[6] = char(9);
    // Cut to 100 bytes with the length field adjusted to match, so the length check passes. What
    // remains wrong is that a chunk before the last holds 93 bytes where 20,000 are due.
    QByteArray shortMiddle = two[0].left(100);
    shortMiddle[5] = char(0);
    shortMiddle[6] = char(100);
    struct Case {
        const char* name;
        QList<QByteArray> frames;
        DownloadAssembler::Outcome::Kind last;
        const char* problem;
    };
    using K = DownloadAssembler::Outcome::Kind;
    const QList<Case> cases = {
        {"whole", two, K::Complete, ""},
        {"second chunk alone", {two[1]}, K::Incomplete, "chunk 2 of 2 came without chunk 1"},
        {"length field wrong",
         {two[0], badLength},
         K::Rejected,
         "got 1 of 2 chunks (20000 bytes); chunk 2: length field 9 but the frame has 8 bytes"},
        {"short chunk before the last", {shortMiddle}, K::Rejected, "chunk 1 of 2 holds 93 bytes"},
        {"header only", {two[0].left(6)}, K::Rejected, "frame of 6 bytes is shorter than its header"},
        {"restart", {two[0], two[0]}, K::Incomplete, "got 1 of 2 chunks (20000 bytes)"},
    };
    for (const Case& c : cases) {
        // An assembler remembers the chunks taken so far, so each case needs a new one.
        DownloadAssembler assembler;
        DownloadAssembler::Outcome outcome;
        // Only the outcome of the last frame is compared; the earlier ones merely bring the
        // assembler into the state the case needs.
        for (const QByteArray& frame : c.frames)
            outcome = assembler.take(frame);
        EXPECT_EQ(outcome.kind, c.last) << c.name;
        EXPECT_EQ(outcome.problem, QString::fromUtf8(c.problem)) << c.name;
        if (c.last == K::Complete) {
            EXPECT_EQ(outcome.file, patterned(20001)) << c.name;
        }
    }
}

// Time is bytes × 8 / 250,000 seconds, rounded up to whole milliseconds. One byte takes 0.032 ms
// and counts as 1, 125 bytes take exactly 4, and 20,007 take 640.2 and count as 641.
TEST(RadioSimAirtimeTest, FollowsTwoHundredFiftyKilobitsPerSecond) {
    EXPECT_EQ(RadioSim::airtimeMs(0), 0u);
    EXPECT_EQ(RadioSim::airtimeMs(1), 1u);
    EXPECT_EQ(RadioSim::airtimeMs(125), 4u);
    EXPECT_EQ(RadioSim::airtimeMs(20007), 641u);
}

TEST(RadioSimOptionsTest, CommandLine) {
    // The parser expects the program name as the first argument, as in a full command line.
    const auto parse = [](QStringList arguments) {
        arguments.prepend(QStringLiteral("relvano-radio-sim"));
        return parseSimOptions(arguments);
    };
    // Covers both number notations: PDA 5's address is given in hexadecimal and device 9's in
    // decimal. A PDA is a device of type 3, and "none" leaves the init result unset.
    const ParsedOptions good = parse({"--port", "0", "--init-result", "none", "--pda", "5:0x0005", "--device",
                                      "1:9:256", "--channel", "11", "--pan", "0x1234", "--quiet"});
    ASSERT_TRUE(good.options) << good.error.toStdString();
    EXPECT_FALSE(good.options->initResult);
    ASSERT_EQ(good.options->devices.size(), 2);
    EXPECT_EQ(good.options->devices[0].type, 3);
    EXPECT_EQ(good.options->devices[0].address, 5);
    EXPECT_EQ(good.options->devices[1].type, 1);
    EXPECT_EQ(good.options->devices[1].address, 256);
    EXPECT_EQ(good.options->panId, 0x1234);
    EXPECT_TRUE(good.options->quiet);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_EQ(parse({"--bogus"}).error, QStringLiteral("unknown option: --bogus"));
    // A PDA without an address, an address beyond 16 bits, an init result outside the accepted
    // values, an option without its value and an unknown option. Each must give an error text and
    // no options.
    for (const QStringList& bad :
         {QStringList{"--pda", "5"}, QStringList{"--pda", "5:70000"}, QStringList{"--init-result", "2"},
          QStringList{"--port"}, QStringList{"--bogus", "1"}}) {
        const ParsedOptions parsed = parse(bad);
        EXPECT_FALSE(parsed.options) << bad.join(' ').toStdString();
        EXPECT_FALSE(parsed.error.isEmpty());
    }
}

TEST_F(RadioSimTest, SimulatorBinaryIsDrivenByLineCommands) {
    const QString binary = QStringLiteral(RELVANO_BINARY_DIR "/tools/radio-sim/relvano-radio-sim");
    QProcess process;
    // Keeps error output apart, so that it cannot end up inside the lines parsed from standard
    // output.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(binary, {QStringLiteral("--pda"), QStringLiteral("12:300"), QStringLiteral("--out"), out.path(),
                           QStringLiteral("--air-rate"), QStringLiteral("0")});
    ASSERT_TRUE(process.waitForStarted(SimWaitMs));
    QStringList output;
    // Holds the beginning of a line whose end has not been read yet. Text is decoded only once the
    // line is complete, so a read that stops inside a UTF-8 character does no harm.
    QByteArray partial;
    const auto readLines = [&] {
        partial += process.readAllStandardOutput();
        qsizetype end;
        while ((end = partial.indexOf('\n')) >= 0) {
            output.append(QString::fromUtf8(partial.left(end)));
            partial.remove(0, end + 1);
        }
    };
    const auto waitFor = [&](const QString& prefix) {
        return QTest::qWaitFor(
            [&] {
                // Output has to be collected inside the condition, since nothing else reads the
                // pipe while the test waits.
                readLines();
                for (const QString& line : output)
                    if (line.startsWith(prefix))
                        return true;
                return false;
            },
            SimWaitMs);
    };
    ASSERT_TRUE(waitFor(QStringLiteral("listening on "))) << output.join('\n').toStdString();
    // The rest of the first output line is the port. The fixture's start() is not used here, so
    // the settings and the event handler are set up by hand.
    const QString port = output.first().mid(QStringLiteral("listening on ").size());
    writeMainSet(app, {QStringLiteral("[Radio]"), QStringLiteral("Port=tcp:127.0.0.1:") + port});
    link.setEventHandler(&events);
    ASSERT_EQ(link.initialise(), 1);
    ASSERT_TRUE(waitFor(QStringLiteral("registered PDA 12 at 0x012C: accepted"))) << output.join('\n').toStdString();

    // The command is written in UTF-8, but the PDA uploads GBK. Everything after the file name is
    // content, including the space: 9 bytes here.
    process.write("send 12 L012.TXT 张三 0001\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::UserData) == 1; }, SimWaitMs));
    QByteArray expected = QByteArray::fromHex("A00C0108") + "L012.TXT";
    const QByteArray text = foundation::toGbk(QStringLiteral("张三 0001"));
    expected.append(char(0)).append(char(text.size())).append(text);
    EXPECT_EQ(events.events.last().bytes.toHex(), expected.toHex());

    // A PDA joins while the simulator runs.
    process.write("register PDA 13 0x000D\n");
    ASSERT_TRUE(waitFor(QStringLiteral("registered PDA 13 at 0x000D: accepted"))) << output.join('\n').toStdString();
    // One registration for each PDA: the newcomer must not make PDA 12 register again.
    ASSERT_EQ(events.count(Kind::Registration), 2);
    EXPECT_EQ(events.events.last().b, 13);
    EXPECT_EQ(events.events.last().c, 13);

    process.write("unregister 12\n");
    ASSERT_TRUE(waitFor(QStringLiteral("unregistered PDA 12")));
    process.write("announce\n");
    // The first announcement came with initialise(), so the command has to produce a second one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::CoordinatorOnline) == 2; }, SimWaitMs));
    process.write("quit\n");
    ASSERT_TRUE(process.waitForFinished(SimWaitMs));
    EXPECT_EQ(process.exitCode(), 0);
    // Fetches what was written between the last wait and the exit, including the farewell line.
    readLines();
    EXPECT_TRUE(output.contains(QStringLiteral("bye")));
}

TEST(RadioSimAirtimeTest, FollowsTheSetRate) {
    // The second argument is the rate in bits per second; without it 250,000 applies. At 8 bit/s
    // each byte takes a full second, which makes 3,000 ms for three.
    EXPECT_EQ(RadioSim::airtimeMs(100, 19200), 42u) << "41.7 ms rounded up";
    EXPECT_EQ(RadioSim::airtimeMs(20007, 19200), 8337u);
    EXPECT_EQ(RadioSim::airtimeMs(20007, 250000), RadioSim::airtimeMs(20007));
    EXPECT_EQ(RadioSim::airtimeMs(3, 8), 3000u);
}

TEST(RadioSimOptionsTest, AirRateFailShareAndLinkDrop) {
    const auto parse = [](QStringList arguments) {
        arguments.prepend(QStringLiteral("relvano-radio-sim"));
        return parseSimOptions(arguments);
    };
    struct Good {
        QStringList arguments;
        quint32 airRate;
        double failShare;
        std::optional<qint64> dropLinkAfter;
    };
    // With no arguments the rate is 19,200. Of --real-time and --air-rate the later one wins, so
    // both orders are listed. 0x4B00 is 19,200 in hexadecimal.
    const QList<Good> good = {
        {{}, 19200, 0, std::nullopt},
        {{"--air-rate", "0"}, 0, 0, std::nullopt},
        {{"--air-rate", "9600"}, 9600, 0, std::nullopt},
        {{"--air-rate", "0x4B00"}, 19200, 0, std::nullopt},
        {{"--real-time"}, 250000, 0, std::nullopt},
        {{"--real-time", "--air-rate", "1200"}, 1200, 0, std::nullopt},
        {{"--air-rate", "1200", "--real-time"}, 250000, 0, std::nullopt},
        {{"--fail-share", "0.25"}, 19200, 0.25, std::nullopt},
        {{"--fail-share", "1"}, 19200, 1, std::nullopt},
        {{"--fail-share", "0"}, 19200, 0, std::nullopt},
        {{"--drop-link-after", "3"}, 19200, 0, 3},
        {{"--drop-link-after", "1", "--fail-share", "0.5", "--air-rate", "0"}, 0, 0.5, 1},
    };
    for (const Good& c : good) {
        const ParsedOptions parsed = parse(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        ASSERT_TRUE(parsed.options) << name << ": " << parsed.error.toStdString();
        EXPECT_EQ(parsed.options->airRate, c.airRate) << name;
        // Exact comparison works because 0, 0.25, 0.5 and 1 have exact binary values.
        EXPECT_EQ(parsed.options->failShare, c.failShare) << name;
        EXPECT_EQ(parsed.options->dropLinkAfter, c.dropLinkAfter) << name;
    }
    // 4294967296 is one more than a 32-bit rate can hold. A share must lie between 0 and 1, which
    // also excludes nan, and the link can drop after the first chunk at the earliest.
    for (const QStringList& bad :
         {QStringList{"--air-rate", "-1"}, QStringList{"--air-rate", "fast"}, QStringList{"--air-rate", "19.2"},
          QStringList{"--air-rate", "4294967296"}, QStringList{"--air-rate"}, QStringList{"--fail-share", "1.5"},
          QStringList{"--fail-share", "-0.1"}, QStringList{"--fail-share", "nan"}, QStringList{"--fail-share", "half"},
          QStringList{"--fail-share"}, QStringList{"--drop-link-after", "0"}, QStringList{"--drop-link-after", "-2"},
          QStringList{"--drop-link-after", "x"}, QStringList{"--drop-link-after"}}) {
        const ParsedOptions parsed = parse(bad);
        EXPECT_FALSE(parsed.options) << bad.join(' ').toStdString();
        EXPECT_FALSE(parsed.error.isEmpty()) << bad.join(' ').toStdString();
    }
    for (const char* documented : {"--air-rate", "--real-time", "--fail-share", "--drop-link-after", "drop-link"})
        EXPECT_TRUE(simHelpText().contains(QLatin1String(documented))) << documented;
}

TEST(FailShareTest, FailsTheChunkThatBringsTheSumToOne) {
    struct Case {
        double share;
        int chunks;
        QList<int> failing; // counted from 1
    };
    // The share is added for each chunk; a chunk fails when the sum reaches 1, and 1 is then taken
    // off. With 0.3 the fourth chunk brings 1.2 and leaves 0.2, the seventh brings 1.1 and leaves
    // 0.1, and the tenth reaches 1. The 0.1 row needs a small tolerance, or the first failure
    // would slip to chunk 11.
    const QList<Case> cases = {
        {0, 8, {}},           {0.25, 9, {4, 8}},     {0.5, 6, {2, 4, 6}},
        {1, 4, {1, 2, 3, 4}}, {0.3, 10, {4, 7, 10}}, {0.1, 30, {10, 20, 30}}, // ten times 0.1 is just below 1 in binary
    };
    for (const Case& c : cases) {
        // The sum carries over from chunk to chunk, so each case starts with its own object.
        FailShare share(c.share);
        QList<int> failing;
        for (int chunk = 1; chunk <= c.chunks; ++chunk)
            if (share.nextFails())
                failing.append(chunk);
        EXPECT_EQ(failing, c.failing) << "share " << c.share;
    }
}

namespace {

// One download chunk that is a whole file of its own.
QByteArray singleChunkDownload(quint8 pdaNumber, int size, char fill) {
    return downloadFrames(QByteArray(size, fill), pdaNumber).first();
}

struct AirRateCase {
    // Rate 0 sends without waiting but still reports the time at 250,000 bit/s: 3.2 ms for 100
    // bytes, shown as 4.
    quint32 airRate;
    quint32 reportedMs; // of a 100-byte frame
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const AirRateCase& c, std::ostream* os) {
    *os << c.airRate << " bit/s";
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class RadioSimAirRateTest : public RadioSimTest, public ::testing::WithParamInterface<AirRateCase> {};

} // namespace

TEST_P(RadioSimAirRateTest, StatusOneThenTwoPerFrameWithTheAirTimeAtTheRate) {
    SimOptions options;
    options.devices = {SimDeviceSpec{3, 5, 0x0005}};
    options.airRate = GetParam().airRate;
    options.quiet = true;
    start(options);
    ASSERT_EQ(link.initialise(), 1);
    ASSERT_TRUE(waitForLine(QStringLiteral("registered PDA 5 at 0x0005: accepted")));
    const QByteArray frame(100, '\x01');
    ASSERT_EQ(link.queueFrame(5, frame, qint32(frame.size()), 1), 1);
    ASSERT_EQ(link.queueFrame(0x0042, frame, qint32(frame.size()), 1), 2); // nobody there
    ASSERT_EQ(link.queueFrame(5, frame, qint32(frame.size()), 1), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses().size() == 6; }, SimWaitMs));
    // Each frame finishes before the next begins, and the failure of frame 2 does not hold up
    // frame 3.
    const QList<std::pair<qint32, qint32>> expected = {{1, 1}, {1, 2}, {2, 1}, {2, -1}, {3, 1}, {3, 2}};
    const QList<RecordingRadioEvents::Event> got = statuses();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(got[i].a, expected[i].first) << i;
        EXPECT_EQ(got[i].b, expected[i].second) << i;
        // Status 1 carries no time yet. The final status carries the air time even when nobody is
        // at the address, because the frame was sent all the same.
        EXPECT_EQ(got[i].c, got[i].b == 1 ? 0 : qint32(GetParam().reportedMs)) << i;
        EXPECT_EQ(got[i].d, 100) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, RadioSimAirRateTest,
                         ::testing::Values(AirRateCase{0, 4}, AirRateCase{19200, 42}, AirRateCase{9600, 84}),
                         [](const ::testing::TestParamInfo<AirRateCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // rate is joined to a word without a separator.
                             return "BitsPerSecond" + std::to_string(info.param.airRate);
                         });

namespace {

struct FailShareCase {
    double share;
    int downloads;
    QList<int> failing; // downloads counted from 1
};

void PrintTo(const FailShareCase& c, std::ostream* os) {
    *os << "share " << c.share << ", " << c.downloads << " downloads";
}

class RadioSimFailShareTest : public RadioSimTest, public ::testing::WithParamInterface<FailShareCase> {};

} // namespace

TEST_P(RadioSimFailShareTest, PickedChunksFailAfterTheirAirTimeAndNeverReachThePda) {
    const FailShareCase& c = GetParam();
    SimOptions options;
    options.devices = {SimDeviceSpec{3, 7, 0x0007}};
    options.airRate = 19200;
    options.failShare = c.share;
    start(options);
    ASSERT_EQ(link.initialise(), 1);
    ASSERT_TRUE(waitForLine(QStringLiteral("registered PDA 7 at 0x0007: accepted")));

    // A reply between the downloads is no download chunk: it neither fails nor counts.
    const QByteArray reply = QByteArray::fromHex("A2070108523030372E5458540002") + "OK";
    QList<qint32> downloadIds;
    for (int i = 0; i < c.downloads; ++i) {
        // A different fill letter for each download makes every file distinct.
        const QByteArray chunk = singleChunkDownload(7, 20, char('a' + i)); // 27 bytes: 12 ms at 19,200 bit/s
        downloadIds.append(link.queueFrame(7, chunk, qint32(chunk.size()), 1));
        if (i == 0) {
            ASSERT_GT(link.queueFrame(7, reply, qint32(reply.size()), 1), 0);
        }
    }
    // Each download and the one reply report two statuses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses().size() == 2 * (c.downloads + 1); }, SimWaitMs));
    ASSERT_TRUE(waitForLineStarting(QStringLiteral("A2 to PDA 7 serial 1")));

    const QList<RecordingRadioEvents::Event> got = statuses();
    for (int i = 0; i < c.downloads; ++i) {
        const bool fails = c.failing.contains(i + 1);
        QList<qint32> ofChunk;
        // Picks the statuses by queue ID, since those of the reply lie between those of the
        // downloads.
        for (const auto& status : got)
            if (status.a == downloadIds[i])
                ofChunk.append(status.b);
        EXPECT_EQ(ofChunk, (QList<qint32>{1, fails ? -1 : 2})) << "download " << i + 1;
    }
    // Failed chunks are included: they occupy the air for as long as delivered ones.
    for (const auto& status : got)
        if (status.b != 1) {
            EXPECT_EQ(status.c, qint32(RadioSim::airtimeMs(status.d, 19200))) << "queue ID " << status.a;
        }
    EXPECT_EQ(linesStarting(QStringLiteral("frame 04 to 0x0007: made to fail, 27 bytes")), c.failing.size());
    EXPECT_EQ(linesStarting(QStringLiteral("download complete PDA 7: 20 bytes")), c.downloads - c.failing.size());
    // Each whole file is saved; PDA7-held.txt beside them lists what the PDA holds.
    const QStringList saved = QDir(out.path()).entryList({QStringLiteral("*.bin")}, QDir::Files);
    EXPECT_EQ(saved.size(), c.downloads - c.failing.size());
}

INSTANTIATE_TEST_SUITE_P(Shares, RadioSimFailShareTest,
                         ::testing::Values(FailShareCase{0.25, 8, {4, 8}}, FailShareCase{1, 3, {1, 2, 3}},
                                           FailShareCase{0, 3, {}}),
                         [](const ::testing::TestParamInfo<FailShareCase>& info) {
                             // Turns 0.25 into 25, as a decimal point is not allowed in a test
                             // name.
                             return "Percent" + std::to_string(int(info.param.share * 100));
                         });

TEST_F(RadioSimTest, LinkDropsAfterTheNthChunkAndTheReconnectedServerCarriesOn) {
    SimOptions options;
    options.devices = {SimDeviceSpec{3, 7, 0x0007}};
    options.airRate = 0;
    options.quiet = true;
    options.dropLinkAfter = 2;
    start(options);
    // The spies are attached before the link is started, so that no loss or restoration can be
    // missed.
    QSignalSpy lost(&link, &CoordinatorLink::linkLost);
    QSignalSpy restored(&link, &CoordinatorLink::linkRestored);
    ASSERT_EQ(link.initialise(), 1);
    ASSERT_TRUE(waitForLine(QStringLiteral("registered PDA 7 at 0x0007: accepted")));

    const QByteArray file = patterned(45001);
    const QList<QByteArray> chunks = downloadFrames(file, 7);
    ASSERT_EQ(link.queueFrame(7, chunks[0], qint32(chunks[0].size()), 1), 1);
    // Waits for both statuses of the first chunk. The link must still be up, because the limit is
    // two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses().size() == 2; }, SimWaitMs));
    EXPECT_TRUE(sim->serverConnected());

    // The second chunk goes out at once and is answered, then the link goes.
    ASSERT_EQ(link.queueFrame(7, chunks[1], qint32(chunks[1].size()), 1), 2);
    ASSERT_TRUE(waitForLine(QStringLiteral("link dropped: 0 frames waiting for the air lost")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, SimWaitMs));
    // Two statuses for each chunk: the second chunk got its final answer before the connection
    // closed.
    EXPECT_EQ(statuses().size(), 4);
    EXPECT_EQ(statuses().last().b, 2);
    // While the link is down a frame is refused at once with an error code and is not kept for
    // later, so the caller has to queue it again.
    EXPECT_EQ(link.queueFrame(7, chunks[2], qint32(chunks[2].size()), 1), RadioLibraryMissing);

    // The server reconnects and sends INIT again; the coordinator answers and announces itself, the
    // PDA stays joined without registering again and still holds the first two chunks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored.count() == 1; }, SimWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count(Kind::CoordinatorOnline) == 2; }, SimWaitMs));
    // One INIT from initialise() and one from the reconnection.
    EXPECT_EQ(lines.count(QStringLiteral("INIT -> 1")), 2);
    const qint32 third = link.queueFrame(7, chunks[2], qint32(chunks[2].size()), 1);
    ASSERT_GT(third, 0);
    const QString path = QDir(out.path()).absoluteFilePath(QStringLiteral("PDA7-1.bin"));
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex());
    // The hash covers the whole file, so this line appears only if the two chunks received before
    // the drop were kept and joined with the third.
    ASSERT_TRUE(
        waitForLine(QStringLiteral("download complete PDA 7: 45001 bytes in 3 chunks sha256 %1 -> %2").arg(hash, path)))
        << lines.join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses().size() == 6; }, SimWaitMs));
    EXPECT_EQ(statuses().last().a, third);
    EXPECT_EQ(statuses().last().b, 2);

    // Only once: a broadcast chunk, the fourth, reaches the PDA (still joined) over the same link.
    const QByteArray broadcast = singleChunkDownload(0, 100, 'b');
    ASSERT_GT(link.queueFrame(0xFFFF, broadcast, qint32(broadcast.size()), 1), 0);
    ASSERT_TRUE(waitForLineStarting(QStringLiteral("download complete PDA 7: 100 bytes in 1 chunks")));
    EXPECT_TRUE(sim->serverConnected());
    EXPECT_EQ(linesStarting(QStringLiteral("link dropped")), 1);
    EXPECT_EQ(events.count(Kind::Registration), 1);
    EXPECT_EQ(lost.count(), 1);
}

TEST_F(RadioSimTest, DropLinkCommandLosesTheFramesOnTheAir) {
    SimOptions options;
    options.devices = {SimDeviceSpec{3, 5, 0x0005}};
    options.airRate = 19200;
    start(options);
    QSignalSpy restored(&link, &CoordinatorLink::linkRestored);
    // Without a connection the command is still accepted and only reports that there is nothing to
    // drop.
    ASSERT_TRUE(sim->executeCommand(QStringLiteral("drop-link")));
    EXPECT_EQ(lines.last(), QStringLiteral("not connected: no link to drop"));
    ASSERT_EQ(link.initialise(), 1);
    ASSERT_TRUE(waitForLine(QStringLiteral("registered PDA 5 at 0x0005: accepted")));

    const QByteArray frame(2000, '\x01'); // 834 ms each: the drop comes while the first is on the air
    ASSERT_EQ(link.queueFrame(5, frame, qint32(frame.size()), 1), 1);
    ASSERT_EQ(link.queueFrame(5, frame, qint32(frame.size()), 1), 2);
    // The single status is frame 1 going on the air. Frame 2 reports nothing while it waits its
    // turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses().size() == 1; }, SimWaitMs));
    ASSERT_TRUE(sim->executeCommand(QStringLiteral("drop-link")));
    // The count includes the frame on the air as well as the one behind it.
    EXPECT_EQ(lines.last(), QStringLiteral("link dropped: 2 frames waiting for the air lost"));
    EXPECT_FALSE(sim->serverConnected());

    // A PDA that joins while the link is down registers with the next INIT; PDA 5 does not again.
    ASSERT_TRUE(sim->executeCommand(QStringLiteral("register PDA 9 0x0009")));
    EXPECT_EQ(lines.last(), QStringLiteral("not connected: registration sent after the next INIT"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored.count() == 1; }, SimWaitMs));
    ASSERT_TRUE(waitForLine(QStringLiteral("registered PDA 9 at 0x0009: accepted")));
    // PDA 5 from the first connection and PDA 9 from the second. A repeated registration of PDA 5
    // would make three.
    ASSERT_EQ(events.count(Kind::Registration), 2);
    EXPECT_EQ(events.events.last().b, 9);

    // The lost frames never go out: the next frame is the first on the air after the reconnection.
    const QByteArray small(10, '\x02');
    const qint32 next = link.queueFrame(9, small, qint32(small.size()), 1);
    ASSERT_GT(next, 0);
    // One status from before the drop and two for the new frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses().size() == 3; }, SimWaitMs));
    ASSERT_TRUE(waitForLine(QStringLiteral("frame 02 to PDA 9, 10 bytes")));
    const QList<RecordingRadioEvents::Event> got = statuses();
    EXPECT_EQ(got[0].a, 1);
    EXPECT_EQ(got[0].b, 1);
    // The entry right after frame 1's start already belongs to the new frame: frame 1 never gets a
    // final status, and frame 2 gets none at all.
    EXPECT_EQ(got[1].a, next);
    EXPECT_EQ(got[1].b, 1);
    EXPECT_EQ(got[2].a, next);
    EXPECT_EQ(got[2].b, 2);
    EXPECT_EQ(got[2].c, 5) << "10 bytes at 19,200 bit/s";
    // Neither of the two lost frames may have reached PDA 5, not even the one whose sending had
    // begun.
    EXPECT_EQ(linesStarting(QStringLiteral("frame 01 to PDA 5")), 0);
}
