/*
 * Tests how outgoing data becomes radio frames, with a recording control, console and device store
 * standing in for the real ones. SendMessage turns hex text into one frame; SendFile reads a file,
 * picks the PDA's address or the broadcast address, and queues the content in chunks of up to
 * 20000 bytes, each behind a 7-byte header. A test sets the control's nextQueueId or queueResult
 * before the call to decide its answer, then checks the frames, status lines, boxes and logs left
 * behind. These records pile up within a test, so looping tests clear or count them between cases.
 */
#include "DataPathFixture.h"
#include "radio/DownloadObserver.h"

#include <QFile>

using namespace relvano;
using namespace relvano::testing;

namespace {

class SendPathTest : public DataPathTest {
protected:
    // The term i / 20000 makes the chunks distinct: chunk k begins with 225 * k mod 256, so 0,
    // 225, 194, and no two of the first 256 chunks match. With i * 31 alone the start would move
    // by 224 a chunk, and chunk 8 would equal chunk 0.
    QString writeDownload(qint64 size) {
        QByteArray bytes(size, '\0');
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + i / 20000) & 0xFF);
        app.writeFile(QStringLiteral("TXT/dl.TXT"), bytes);
        content = bytes;
        return app.path(QStringLiteral("TXT/dl.TXT"));
    }
    // Bytes of the latest writeDownload call, kept so that a test can compare them with the
    // payload of the frames.
    QByteArray content;
};

TEST_F(SendPathTest, SendMessageQueuesTheBytesAndShowsTheQueueId) {
    control.nextQueueId = 41;
    EXPECT_TRUE(sendPath->SendMessage(0x1234, QStringLiteral("a2ff0001")));
    ASSERT_EQ(control.frames.size(), 1);
    EXPECT_EQ(control.frames[0].bytes, QByteArray::fromHex("A2FF0001"));
    EXPECT_EQ(control.frames[0].count, 4);
    EXPECT_EQ(control.frames[0].networkAddress, 0x1234);
    EXPECT_EQ(control.frames[0].sendMode, 1);
    // The ID is the control's answer set above, and the address is shown in decimal: 0x1234 is
    // 4660.
    EXPECT_EQ(app.console.status[1], QStringLiteral("非阻塞队列中的ID号为:41  发给：4660"));
    // The activity line repeats the text as it was given, in lower case, rather than a rendering
    // of the queued bytes.
    EXPECT_EQ(app.console.activity, QStringList{QStringLiteral("09:05:07 返回数据: a2ff0001")});
    EXPECT_TRUE(app.console.messages.isEmpty());
}

// Malformed text is sent, not rejected. Two digits make a byte, so the three digits of A2F give 3
// / 2 = 1 byte, and empty text still queues one frame.
TEST_F(SendPathTest, SendMessageEdgeTexts) {
    struct Case {
        const char* name;
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {"empty text: count 0", QString(), QByteArray()},
        {"invalid pair reads as 0", QStringLiteral("A2ZZ01"), QByteArray::fromHex("A20001")},
        {"odd last digit is ignored", QStringLiteral("A2F"), QByteArray::fromHex("A2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control.frames.clear();
        EXPECT_TRUE(sendPath->SendMessage(1, c.text));
        ASSERT_EQ(control.frames.size(), 1);
        EXPECT_EQ(control.frames[0].count, c.expected.size());
        EXPECT_EQ(control.frames[0].bytes, c.expected);
    }
}

// A refusal by the control makes SendMessage return false and raise the box, yet the activity line
// is still written. The status line stays untouched, since there is no queue ID to show.
TEST_F(SendPathTest, RefusedFramesGiveAnEventLineAndABox) {
    struct Case {
        qint32 result;
        QString text;
    };
    const Case cases[] = {
        {radio::RadioLibraryMissing, QStringLiteral("无法加载Corvad.dll")},
        {radio::RadioQueueFull, QStringLiteral("发送队列满请等待...")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        app.console.messages.clear();
        app.console.activity.clear();
        control.queueResult = c.result;
        EXPECT_FALSE(sendPath->SendMessage(5, QStringLiteral("04")));
        EXPECT_TRUE(app.eventLog().last().endsWith(
            QStringLiteral("Event Module:frmMain.SendMessage      Event Description:") + c.text));
        ASSERT_EQ(app.console.messages.size(), 1);
        EXPECT_EQ(app.console.messages[0].title, QStringLiteral("Relvano"));
        EXPECT_EQ(app.console.messages[0].text, c.text);
        EXPECT_EQ(app.console.messages[0].icon, foundation::MessageIcon::Information);
        EXPECT_EQ(app.console.messages[0].buttons, foundation::MessageButtons::Ok);
        EXPECT_EQ(app.console.activity, QStringList{QStringLiteral("09:05:07 返回数据: 04")});
        EXPECT_TRUE(app.console.statusHistory.isEmpty());
    }
}

// Two hex digits make a byte, so 2 * FrameBufferSize digits fill the buffer exactly and pass,
// while two more are one byte too many. That frame is turned down before it reaches the control,
// which is why the frame count stays at 1.
TEST_F(SendPathTest, FrameLongerThanTheBufferIsReportedWithoutActivityLine) {
    EXPECT_TRUE(sendPath->SendMessage(1, QString(2 * radio::FrameBufferSize, u'A')));
    EXPECT_EQ(control.frames.size(), 1);
    // Drops the line of the accepted frame, so that an empty list proves the rejected one wrote
    // none.
    app.console.activity.clear();
    EXPECT_FALSE(sendPath->SendMessage(1, QString(2 * radio::FrameBufferSize + 2, u'A')));
    EXPECT_EQ(control.frames.size(), 1);
    EXPECT_TRUE(app.console.activity.isEmpty());
    EXPECT_TRUE(app.errorLog().last().contains(QStringLiteral("Error Module:frmMain.SendMessage")));
}

TEST_F(SendPathTest, DownloadsAreCutInto20000ByteChunksWithTheirHeaders) {
    store.addPda(9, 0x0B0C);
    struct Case {
        qint64 size;
        QList<int> chunkSizes;
    };
    const Case cases[] = {
        {1, {1}}, {20000, {20000}}, {20001, {20000, 1}}, {25000, {20000, 5000}}, {50000, {20000, 20000, 10000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        control.frames.clear();
        const QString path = writeDownload(c.size);
        EXPECT_TRUE(sendPath->SendFile(9, path, 1));
        EXPECT_EQ(app.console.statusHistory.first(),
                  QStringLiteral("下载的文件大小为：") + QString::number(c.size) + QStringLiteral("字节"));
        // Without this, first() in the next case would still return this case's size line.
        app.console.statusHistory.clear();
        ASSERT_EQ(control.frames.size(), c.chunkSizes.size());
        qint64 offset = 0;
        for (int i = 0; i < c.chunkSizes.size(); ++i) {
            const QByteArray& frame = control.frames[i].bytes;
            const int n = c.chunkSizes[i];
            ASSERT_EQ(frame.size(), n + 7);
            EXPECT_EQ(control.frames[i].count, n + 7);
            EXPECT_EQ(control.frames[i].networkAddress, 0x0B0C);
            EXPECT_EQ(quint8(frame[0]), 0x04);
            EXPECT_EQ(quint8(frame[1]), 9);
            EXPECT_EQ(quint8(frame[2]), 0);
            EXPECT_EQ(quint8(frame[3]), c.chunkSizes.size()); // the real number of chunks
            EXPECT_EQ(quint8(frame[4]), i + 1);
            // The length field is high byte first and includes the header: a full chunk gives
            // 20000 + 7 = 20007.
            EXPECT_EQ((quint8(frame[5]) << 8) | quint8(frame[6]), n + 7);
            EXPECT_EQ(frame.mid(7), content.mid(offset, n));
            // Advances by payload only, so the next comparison starts where this chunk ended in
            // the file: 0, 20000, 40000 for 50000 bytes.
            offset += n;
        }
    }
    // The two lengths the frame format names: 4E 27 for a full chunk, 00 08 for a one-byte chunk.
    control.frames.clear();
    // 20001 bytes make two chunks. The second carries 1 byte, so its length is 1 + 7 = 8, and its
    // header reads 04, PDA 09, 00, 2 chunks, number 2, 0008.
    EXPECT_TRUE(sendPath->SendFile(9, writeDownload(20001), 1));
    EXPECT_EQ(control.frames[0].bytes.mid(5, 2), QByteArray::fromHex("4E27"));
    EXPECT_EQ(control.frames[1].bytes.left(7), QByteArray::fromHex("04090002020008"));
}

// The last argument of SendFile chooses the target: 0 broadcasts, 1 looks up the PDA's address.
TEST_F(SendPathTest, BroadcastGoesTo0xFFFFWithoutALookUp) {
    store.addPda(9, 0x0B0C);
    const QString path = writeDownload(25000);
    EXPECT_TRUE(sendPath->SendFile(9, path, 0));
    ASSERT_EQ(control.frames.size(), 2);
    for (const auto& frame : control.frames) {
        EXPECT_EQ(frame.networkAddress, 0xFFFF);
        EXPECT_EQ(quint8(frame.bytes[1]), 9); // the PDA number field still carries PDA_ID
    }
    // PDA 9 is in the store, so the count of 0 shows that the look-up is skipped, not that it
    // found nothing.
    EXPECT_EQ(store.lookups, 0);
}

// An unknown PDA is not an error: the chunk is queued for address 0 and SendFile still returns
// true.
TEST_F(SendPathTest, DownloadToAPdaNotInTheStoreGoesToAddressZero) {
    EXPECT_TRUE(sendPath->SendFile(44, writeDownload(10), 1));
    ASSERT_EQ(control.frames.size(), 1);
    EXPECT_EQ(control.frames[0].networkAddress, 0);
}

// Chunk count and PDA number each have one header byte. 5100001 bytes are 255 * 20000 + 1 and
// 5110000 are 255.5 chunks, so both need 256; PDA numbers 256 and -1 do not fit either. Nothing
// may be queued in these cases, or a PDA would get part of a download.
TEST_F(SendPathTest, FailuresEndTheDownloadBeforeTheFirstChunk) {
    struct Case {
        const char* name;
        qint16 pda;
        qint64 size; // -1: no file
    };
    const Case cases[] = {
        {"256 chunks", 1, 5100001},      {"chunk count field above 255", 1, 5110000},
        {"missing file", 1, -1},         {"PDA number 256", 256, 10},
        {"negative PDA number", -1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control.frames.clear();
        // Removes the previous case's file; otherwise the case without a file would find one.
        QFile::remove(app.path(QStringLiteral("TXT/dl.TXT")));
        const QString path = c.size < 0 ? app.path(QStringLiteral("TXT/dl.TXT")) : writeDownload(c.size);
        // The log grows over the cases, so the count has to rise before last() can be taken as
        // this case's line.
        const int errorsBefore = int(app.errorLog().size());
        EXPECT_FALSE(sendPath->SendFile(c.pda, path, 1));
        EXPECT_TRUE(control.frames.isEmpty());
        ASSERT_GT(app.errorLog().size(), errorsBefore);
        EXPECT_TRUE(app.errorLog().last().contains(QStringLiteral("Error Module:frmMain.SendFile")));
    }
}

// 255 * 20000 = 5100000 is the upper bound, with chunk count and last chunk number both at 255.
TEST_F(SendPathTest, TheLargestDownloadFitsIn255Chunks) {
    EXPECT_TRUE(sendPath->SendFile(1, writeDownload(5100000), 0));
    ASSERT_EQ(control.frames.size(), 255);
    EXPECT_EQ(quint8(control.frames.last().bytes[3]), 255);
    EXPECT_EQ(quint8(control.frames.last().bytes[4]), 255);
}

// No bytes means no chunks, not a single frame with an empty payload.
TEST_F(SendPathTest, EmptyFileSendsNothingAndSucceeds) {
    EXPECT_TRUE(sendPath->SendFile(1, writeDownload(0), 1));
    EXPECT_TRUE(control.frames.isEmpty());
}

// 50000 bytes make three chunks. Each is offered once and each refusal shows its own box, so the
// true result does not mean that the chunks were queued.
TEST_F(SendPathTest, ARefusedChunkIsNotRetriedAndTheDownloadGoesOn) {
    control.queueResult = radio::RadioQueueFull;
    EXPECT_TRUE(sendPath->SendFile(1, writeDownload(50000), 0));
    EXPECT_EQ(control.frames.size(), 3);
    EXPECT_EQ(app.console.messages.size(), 3);
}

// What SendFile tells an observer, one line an event.
class RecordingObserver : public radio::DownloadObserver {
public:
    // Carries no download ID, because a refusal comes in place of downloadStarted.
    void downloadRefused(qint16 pdaId, qint16 mode, const QString&, const QString& reason) override {
        events.append(QStringLiteral("refused %1 %2 %3").arg(pdaId).arg(mode).arg(reason));
    }
    DownloadId downloadStarted(qint16 pdaId, qint16 mode, const QString&, qint32 chunkCount) override {
        events.append(QStringLiteral("started %1 %2 %3").arg(pdaId).arg(mode).arg(chunkCount));
        // The size is read after the append, so a download that is the first event gets 40 + 1 =
        // 41. The later events must carry that ID back.
        return 40 + events.size();
    }
    void chunkQueued(DownloadId download, qint32 chunkNumber, qint32 queueId) override {
        events.append(QStringLiteral("chunk %1 %2 %3").arg(download).arg(chunkNumber).arg(queueId));
    }
    void downloadFailed(DownloadId download, const QString& reason) override {
        events.append(QStringLiteral("failed %1 %2").arg(download).arg(reason));
    }
    QStringList events;
};

TEST_F(SendPathTest, TheObserverHearsOfEveryChunkBeforeWaitingEventsRun) {
    // The activity line of every chunk lets waiting events through, and with them the chunk's send
    // status: by then the observer must know its queue ID.
    RecordingObserver observer;
    // The number of events recorded each time the pump runs, which pins down the order of observer
    // calls and pump runs.
    QList<qsizetype> eventsSeenByPump;
    // A second Foundation on the fixture's folder, clock and console, differing in its pump. The
    // lambda holds observer by reference, so observer is declared first and outlives it.
    foundation::Foundation pumped(foundation::AppFolder(app.dir.path()), app.clock, app.console,
                                  foundation::EventPump([&] { eventsSeenByPump.append(observer.events.size()); }));
    radio::SendPath path(pumped, control, store);
    path.setDownloadObserver(&observer);
    control.nextQueueId = 7;
    EXPECT_TRUE(path.SendFile(3, writeDownload(45000), 1));
    EXPECT_EQ(observer.events, (QStringList{QStringLiteral("started 3 1 3"), QStringLiteral("chunk 41 1 7"),
                                            QStringLiteral("chunk 41 2 8"), QStringLiteral("chunk 41 3 9")}));
    // The first run sees the start and chunk 1, hence 2, then one more event a chunk. A pump run
    // ahead of chunkQueued would give 1, 2, 3.
    EXPECT_EQ(eventsSeenByPump, (QList<qsizetype>{2, 3, 4}));
}

// Trouble found before the first chunk gives one refused event; a chunk the control turns down
// gives a failed event under the started download's ID. With a full queue, 25000 bytes give two
// such events, since the second chunk is still tried.
TEST_F(SendPathTest, TheObserverHearsWhyADownloadFailed) {
    struct Case {
        const char* name;
        qint16 pda;
        qint64 size;        // -1: no file
        qint32 queueResult; // what the control answers
        QStringList events;
    };
    const Case cases[] = {
        {"missing file", 1, -1, 0, {QStringLiteral("refused 1 1 文件无法读取(No such file or directory)")}},
        {"PDA number 256", 256, 10, 0, {QStringLiteral("refused 256 1 PDA编号超出范围(0-255)")}},
        {"256 chunks", 1, 5100001, 0, {QStringLiteral("refused 1 1 文件需要256块，最多255块")}},
        {"queue full",
         1,
         25000,
         radio::RadioQueueFull,
         {QStringLiteral("started 1 1 2"), QStringLiteral("failed 41 第1块未能排队(发送队列满请等待...)"),
          QStringLiteral("failed 41 第2块未能排队(发送队列满请等待...)")}},
        {"link not open",
         1,
         10,
         radio::RadioLibraryMissing,
         {QStringLiteral("started 1 1 1"), QStringLiteral("failed 41 第1块未能排队(无法加载Corvad.dll)")}},
        {"empty file", 1, 0, 0, {QStringLiteral("started 1 1 0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingObserver observer;
        sendPath->setDownloadObserver(&observer);
        control.queueResult = c.queueResult;
        QFile::remove(app.path(QStringLiteral("TXT/dl.TXT")));
        const QString path = c.size < 0 ? app.path(QStringLiteral("TXT/dl.TXT")) : writeDownload(c.size);
        (void)sendPath->SendFile(c.pda, path, 1);
        EXPECT_EQ(observer.events, c.events);
        // The observer ends with this pass of the loop, so the send path must not keep its
        // address.
        sendPath->setDownloadObserver(nullptr);
    }
}

// Time and length appear in the text for status 2 alone. Codes outside -2 to 2 leave the status
// line as it was.
TEST_F(SendPathTest, SendStatusTexts) {
    struct Case {
        qint32 status;
        QString text; // empty: no change
    };
    const Case cases[] = {
        {-2, QStringLiteral("无记录!")},
        {-1, QStringLiteral("失败!")},
        {0, QStringLiteral("未发!")},
        {1, QStringLiteral("正在发送!")},
        {2, QStringLiteral("[成功] *时间:15ms  *长度:20007字节")},
        {3, QString()},
        {-3, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        app.console.statusHistory.clear();
        sendPath->Mestrel1_COMMDATASENDDATANOBLOCKNOTIFY(77, c.status, 15, 20007);
        EXPECT_EQ(app.console.statusHistory, c.text.isEmpty() ? QStringList() : QStringList{c.text});
    }
}

} // namespace
