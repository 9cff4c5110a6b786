/*
 * Tests the receiving side: upload frames go in through the intake, and the handler stores the
 * content plus CR LF in the TXT folder, then notifies the host. Along the way it drops repeats of
 * a PDA's last stored serial number, turns away names that are not plain and contents that are too
 * long, and in database mode records logins. Later fixtures swap in a recording disk sync to check
 * the order of flushes and notifications, alone and in groups. A failed upload must leave no file,
 * no notification and no trace in the repeat state, so that the PDA's resend is accepted.
 */
#include "DataPathFixture.h"
#include "devices/DeviceHealth.h"

#include "foundation/Gbk.h"
#include "support/RecordingDiskSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

using namespace relvano;
using namespace relvano::testing;
using namespace Qt::StringLiterals;

namespace {

class UploadHandlerTest : public DataPathTest {
protected:
    // Sends a frame the way the radio side does, through the intake. A length of -1 writes the
    // content's real size into the length field; another value goes in as given and may disagree
    // with the content. The intake returns true even for uploads that are then not stored, so the
    // outcome has to be read from the folder, the log and the notifier.
    void sendUpload(int pda, int serial, const QByteArray& name, const QByteArray& content, int length = -1) {
        EXPECT_TRUE(intake->ConversionFromCOMM(uploadFrame(pda, serial, name, content, length)));
    }
    // Returns an empty string for an empty log, because last() on an empty list is not allowed; a
    // comparison then simply fails.
    QString lastEvent() const {
        const QStringList lines = app.eventLog();
        return lines.isEmpty() ? QString() : lines.last();
    }
    // Everything in TXT: the stored files and any temporary left behind.
    QStringList txtEntries() const {
        // Hidden entries are listed so that a temporary with a leading dot would show. QDir sorts
        // by name by default, which lets tests compare with a fixed list.
        return QDir(app.path(QStringLiteral("TXT"))).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

TEST_F(UploadHandlerTest, StoresTheContentByteForByteWithCrLfAndNotifiesOnce) {
    // Bytes that are not valid text on their own (a lone lead byte, 0x80, 0xFF, NUL) are stored as sent.
    const QByteArray content = QByteArray::fromHex("4F524431008081FF4142");
    sendUpload(12, 34, "O012.TXT", content);
    EXPECT_EQ(app.readFile(QStringLiteral("TXT/O012.TXT")), content + "\r\n");
    ASSERT_EQ(notifier.notifications.size(), 1);
    EXPECT_EQ(notifier.notifications[0].pdaNumber, 12);
    EXPECT_EQ(notifier.notifications[0].serialNumber, 34);
    EXPECT_EQ(notifier.notifications[0].fileName, QStringLiteral("O012.TXT"));
    EXPECT_EQ(txtEntries(), QStringList{QStringLiteral("O012.TXT")});
}

// The old file has 5000 bytes and the new one 2, so leftover old content would show.
TEST_F(UploadHandlerTest, ReplacesAnExistingFileAndStoresEmptyContentAsCrLf) {
    app.writeFile(QStringLiteral("TXT/A.TXT"), QByteArray(5000, 'x'));
    sendUpload(1, 1, "A.TXT", QByteArray());
    EXPECT_EQ(app.readFile(QStringLiteral("TXT/A.TXT")), QByteArray("\r\n"));
    EXPECT_EQ(notifier.notifications.size(), 1);
}

// The name travels as GBK bytes but must come out as Unicode text, both on disk and in the
// notification.
TEST_F(UploadHandlerTest, GbkFileNameIsStoredUnderItsTextAndNotifiedAsText) {
    const QString name = QStringLiteral("订单07.TXT");
    sendUpload(7, 2, foundation::toGbk(name), "X");
    EXPECT_EQ(app.readFile(QStringLiteral("TXT/") + name), QByteArray("X\r\n"));
    ASSERT_EQ(notifier.notifications.size(), 1);
    EXPECT_EQ(notifier.notifications[0].fileName, name);
}

// A repeat means the same serial number as the last upload stored for that PDA. Serial 0 has to
// work as the first number, so "nothing stored yet" must be told apart from 0. The steps build on
// each other and their order matters: 6 fails with "..", is stored with g.TXT, and from then on
// counts as a repeat.
TEST_F(UploadHandlerTest, RepeatsAreKeptPerPdaAndOnlyForStoredUploads) {
    struct Step {
        int pda;
        int serial;
        QByteArray name;
        bool stored;
        const char* event; // expected last event line's description, or nullptr for none new
    };
    const Step steps[] = {
        {1, 0, "a.TXT", true, nullptr},                              // serial 0 first after start
        {1, 0, "b.TXT", false, "1号PDA重发(0)消息，服务器不处理。"}, // repeat of PDA 1
        {2, 0, "c.TXT", true, nullptr},                              // another PDA, same number
        {1, 5, "d.TXT", true, nullptr},
        {2, 5, "e.TXT", true, nullptr},
        {2, 5, "f.TXT", false, "2号PDA重发(5)消息，服务器不处理。"},
        {1, 6, "..", false, "1号PDA保存(6)消息失败，服务器不通知第三方。"}, // not stored ...
        {1, 6, "g.TXT", true, nullptr},                                     // ... so a resend is handled afresh
        {1, 6, "h.TXT", false, "1号PDA重发(6)消息，服务器不处理。"},
    };
    int expectedNotifications = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(QStringLiteral("PDA %1 serial %2 %3")
                         .arg(step.pda)
                         .arg(step.serial)
                         .arg(QString::fromLatin1(step.name))
                         .toStdString());
        const int eventsBefore = int(app.eventLog().size());
        sendUpload(step.pda, step.serial, step.name, "content");
        expectedNotifications += step.stored ? 1 : 0;
        EXPECT_EQ(notifier.notifications.size(), expectedNotifications);
        // TXT/.. names the application folder, which exists anyway, so looking for it would say
        // nothing about the upload.
        if (step.name != "..") {
            EXPECT_EQ(app.exists(QStringLiteral("TXT/") + QString::fromLatin1(step.name)), step.stored);
        }
        if (step.event) {
            EXPECT_TRUE(
                lastEvent().endsWith(QStringLiteral("Event Module:mdl_PDA.PDA_CD_TXT_REQ      Event Description:") +
                                     QString::fromUtf8(step.event)))
                << lastEvent().toStdString();
        } else {
            // A stored upload adds no event line; lastEvent() would still return an older one, so
            // the count is compared.
            EXPECT_EQ(app.eventLog().size(), eventsBefore);
        }
    }
}

TEST_F(UploadHandlerTest, NamesThatAreNotPlainAreNotStoredNorNotified) {
    const QByteArray names[] = {
        QByteArray(),
        ".",
        "..",
        "..\\x.TXT",
        "../x.TXT",
        "a/b.TXT",
        "C:x.TXT",
        "/etc/x",
        QByteArray("a\x01.TXT"),
        QByteArray("a\nb.TXT"),
        QByteArray("a\x7F.TXT"),
        QByteArray("\x81.TXT"), // a lead byte without its second byte does not decode
    };
    // Each name gets its own serial number, which the event line quotes, so a line left by the
    // previous name cannot satisfy the check.
    int serial = 1;
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        sendUpload(3, serial, name, "x");
        EXPECT_TRUE(lastEvent().endsWith(QStringLiteral("3号PDA保存(") + QString::number(serial) +
                                         QStringLiteral(")消息失败，服务器不通知第三方。")))
            << lastEvent().toStdString();
        ++serial;
    }
    EXPECT_TRUE(notifier.notifications.isEmpty());
    EXPECT_TRUE(txtEntries().isEmpty());
    // This is where ../x.TXT, taken from TXT, would have landed.
    EXPECT_FALSE(QFileInfo::exists(app.path(QStringLiteral("x.TXT"))));
}

// The limit is inclusive: 16383 is stored, 16384 is not. An overlong upload goes to the error log
// and is not remembered, so its serial number stays usable.
TEST_F(UploadHandlerTest, ContentLengthAbove16383IsAnErrorThatLeavesTheRepeatStateAlone) {
    struct Case {
        int length;
        bool stored;
    };
    const Case cases[] = {{16383, true}, {16384, false}, {0xFFFF, false}};
    int serial = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const int errorsBefore = int(app.errorLog().size());
        const QByteArray content(c.length, 'c');
        // Called directly: a frame this long never passes the dispatcher's own limit.
        upload->PDA_CD_TXT_REQ(uploadFrame(4, serial, "L.TXT", content));
        EXPECT_EQ(app.exists(QStringLiteral("TXT/L.TXT")), c.stored);
        if (!c.stored) {
            EXPECT_GT(app.errorLog().size(), errorsBefore);
            EXPECT_TRUE(app.errorLog().last().contains(QStringLiteral("Error Module:mdl_PDA.PDA_CD_TXT_REQ")));
            // The same serial number with a good frame is handled afresh, not taken for a repeat.
            upload->PDA_CD_TXT_REQ(uploadFrame(4, serial, "M.TXT", "ok"));
            EXPECT_EQ(app.readFile(QStringLiteral("TXT/M.TXT")), QByteArray("ok\r\n"));
            // Cleared so that the next rejected length has to write M.TXT again to pass.
            QFile::remove(app.path(QStringLiteral("TXT/M.TXT")));
        }
        // L.TXT of the accepted case would otherwise make exists() true for the rejected ones.
        QFile::remove(app.path(QStringLiteral("TXT/L.TXT")));
        // The accepted case has used up its number for PDA 4; reusing it would turn the next frame
        // into a repeat.
        ++serial;
    }
}

// The handler takes hex text, hence bytesToHex. The frame A0 01 01 05 is the command, PDA 1,
// serial 1 and a name length of 5, followed by S.TXT and nothing more. The serial number rises
// with each frame, so none is dropped as a repeat.
TEST_F(UploadHandlerTest, ShortFramesReadMissingFieldsAsEmpty) {
    // Content length field beyond the end: length 0, the file holds CR LF only.
    upload->PDA_CD_TXT_REQ(foundation::bytesToHex(QByteArray::fromHex("A0010105") + "S.TXT"));
    EXPECT_EQ(app.readFile(QStringLiteral("TXT/S.TXT")), QByteArray("\r\n"));
    // Content shorter than its length field: what came is stored.
    upload->PDA_CD_TXT_REQ(
        foundation::bytesToHex(QByteArray::fromHex("A0010205") + "T.TXT" + QByteArray::fromHex("0010") + "abc"));
    EXPECT_EQ(app.readFile(QStringLiteral("TXT/T.TXT")), QByteArray("abc\r\n"));
    // No name length: the name is empty and nothing is stored.
    upload->PDA_CD_TXT_REQ(QStringLiteral("A00103"));
    EXPECT_TRUE(lastEvent().endsWith(QStringLiteral("1号PDA保存(3)消息失败，服务器不通知第三方。")));
    // Counts S.TXT and T.TXT; the frame without a name adds none.
    EXPECT_EQ(notifier.notifications.size(), 2);
}

// Removing the folder makes the save itself fail although the name is plain. The handler does not
// recreate TXT, and serial 9 stays free for the resend.
TEST_F(UploadHandlerTest, FailedSaveIsReportedAndNotNotified) {
    QDir(app.path(QStringLiteral("TXT"))).removeRecursively();
    sendUpload(5, 9, "Z.TXT", "z");
    EXPECT_TRUE(notifier.notifications.isEmpty());
    ASSERT_FALSE(app.errorLog().isEmpty());
    EXPECT_TRUE(app.errorLog().last().contains(QStringLiteral("Error Module:mdl_PDA.SaveFile")));
    EXPECT_TRUE(lastEvent().endsWith(QStringLiteral("5号PDA保存(9)消息失败，服务器不通知第三方。")));
    // Once TXT is back, the resend is stored.
    QDir().mkpath(app.path(QStringLiteral("TXT")));
    sendUpload(5, 9, "Z.TXT", "z");
    EXPECT_EQ(app.readFile(QStringLiteral("TXT/Z.TXT")), QByteArray("z\r\n"));
    EXPECT_EQ(notifier.notifications.size(), 1);
}

TEST_F(UploadHandlerTest, OnlyStoredUploadsCountForTheirPda) {
    devices::DeviceHealth health;
    // The handler gets a pointer, so health has to live through the uploads below.
    upload->setDeviceHealth(&health);
    struct Step {
        const char* name;
        int pda;
        int serial;
        QByteArray fileName;
        int length; // -1: the content's own
        // Expected running totals after the step, not what the step adds: PDA 3 stays at 1 until
        // serial 4 is stored and brings it to 2.
        qint64 pda3Uploads;
        qint64 pda4Uploads;
    } steps[] = {
        {"stored", 3, 1, "O3.TXT", -1, 1, 0},
        {"repeat of the last serial number", 3, 1, "O3.TXT", -1, 1, 0},
        {"another PDA", 4, 1, "O4.TXT", -1, 1, 1},
        {"name that is not plain", 3, 2, "../O3.TXT", -1, 1, 1},
        {"content length above 16383", 3, 3, "O3.TXT", 16384, 1, 1},
        {"next serial number", 3, 4, "O3.TXT", -1, 2, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        sendUpload(step.pda, step.serial, step.fileName, "order", step.length);
        EXPECT_EQ(health.recordOf(devices::DeviceKey{3, 3}).uploads, step.pda3Uploads);
        EXPECT_EQ(health.recordOf(devices::DeviceKey{3, 4}).uploads, step.pda4Uploads);
    }
    // Uploads do not make a device heard: only frames by their address do.
    EXPECT_FALSE(health.recordOf(devices::DeviceKey{3, 3}).lastHeard.isValid());
}

// The content has the form of a login, yet with the text store it is handled as a plain file:
// stored and notified, with no login and no view refresh.
TEST_F(UploadHandlerTest, LoginIsNotRecordedWithTheTextStore) {
    sendUpload(8, 1, "DL008.TXT", "DL  000001user01    ");
    EXPECT_TRUE(store.logins.isEmpty());
    EXPECT_EQ(deviceViewRefreshes, 0);
    EXPECT_TRUE(app.exists(QStringLiteral("TXT/DL008.TXT")));
    EXPECT_EQ(notifier.notifications.size(), 1);
}

class DatabaseUploadTest : public UploadHandlerTest {
protected:
    // The constructor runs before the test body, so database mode is in force for each upload of
    // the test.
    DatabaseUploadTest() { modes.g_DeviceSave = QStringLiteral("MDB"); }
};

// In the padded cases the first four characters are the code, the next six a number, and the user
// follows from offset 10. Spaces around code and user are trimmed, so " DL " counts, while
// lower-case dl and DLX do not. A bare DL is still a login, with an empty user.
TEST_F(DatabaseUploadTest, LoginIsRecordedAndTheViewsRefreshed) {
    struct Case {
        QByteArray content;
        bool login;
        QString user;
    };
    const Case cases[] = {
        {"DL  000001user01    ", true, QStringLiteral("user01")},
        {" DL 000001  u2      ", true, QStringLiteral("u2")},
        {"DL", true, QString()}, // no user characters at all
        {"dl  000001user01    ", false, {}},
        {"DLX 000001user01    ", false, {}},
        {"ORDER", false, {}},
    };
    int serial = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        store.logins.clear();
        deviceViewRefreshes = 0;
        // The number must rise: the cases share PDA 9, and a repeated number would be dropped
        // before the login is looked at.
        sendUpload(9, serial++, "U.TXT", c.content);
        ASSERT_EQ(store.logins.size(), c.login ? 1 : 0);
        EXPECT_EQ(deviceViewRefreshes, c.login ? 1 : 0);
        if (c.login) {
            EXPECT_EQ(store.logins[0].deviceType, 3);
            EXPECT_EQ(store.logins[0].deviceNumber, 9);
            EXPECT_EQ(store.logins[0].userId, c.user);
        }
        // A login does not replace the storing: its content is written like that of other uploads.
        EXPECT_EQ(app.readFile(QStringLiteral("TXT/U.TXT")), c.content + "\r\n");
    }
    EXPECT_EQ(notifier.notifications.size(), 6);
}

} // namespace

namespace {

TEST_F(UploadHandlerTest, RandomFramesNeverCrashNorWriteOutsideTxt) {
    // Frames as a faulty or hostile radio might send them: right command codes, random rest.
    QRandomGenerator random(20240315);
    for (int i = 0; i < 3000; ++i) {
        // bounded(40) excludes its limit, so lengths run from 0 to 39 and empty frames are covered
        // too.
        QByteArray bytes(int(random.bounded(40)), '\0');
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        // An empty frame has no first byte to set. In the others every third frame gets A3 and the
        // rest A0, so the random bytes get past the choice of command.
        if (!bytes.isEmpty())
            bytes[0] = char(i % 3 == 0 ? 0xA3 : 0xA0);
        intake->Mestrel1_COMMDATAUSEREVENT(bytes, int(bytes.size()), 0, i % 256);
    }
    const QStringList outside = QDir(app.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The health file is the folder's own, written there before the frames came.
    EXPECT_EQ(outside, (QStringList{QStringLiteral("DeviceHealth.txt"), QStringLiteral("Log"), QStringLiteral("TXT")}));
    // Random frames may happen to store a file, so the folder need not be empty; what counts is
    // that each name in it is plain.
    for (const QString& name : txtEntries())
        EXPECT_TRUE(radio::UploadHandler::isPlainFileName(name)) << name.toStdString();
    EXPECT_TRUE(QDir(app.path(QStringLiteral("TXT"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace

namespace {

// Watches the flushes through the disk-sync seam and the notifications, in one sequence: each flush
// of a file is written with the bytes the file held then, each flush of a folder with its path.
class DurabilityTest : public UploadHandlerTest {
protected:
    // Writes into the same list as the disk sync. With separate lists a notification sent ahead of
    // its flush would go unnoticed.
    class SequencedNotifier : public host::HostNotifier {
    public:
        explicit SequencedNotifier(QStringList& steps)
            : m_steps(steps) {}
        bool SendNotify(qint32, qint16, const QString& fileName) override {
            m_steps.append(u"notify " + fileName);
            return true;
        }

    private:
        QStringList& m_steps;
    };

    // Replaces the fixture's handler with one that reports to the sequenced notifier, still on the
    // same intake, so sendUpload keeps working unchanged.
    void SetUp() override {
        upload = std::make_unique<radio::UploadHandler>(*app.foundation, modes, store, sequenced, nullptr, *intake);
        upload->setDiskSync(&sync);
    }

    // Declared before sync and sequenced, which are built from it: members are initialised in the
    // order of declaration.
    QStringList steps;
    RecordingDiskSync sync{steps};
    SequencedNotifier sequenced{steps};
};

TEST_F(DurabilityTest, TheStoredFileAndItsFolderAreFlushedBeforeTheHostIsNotified) {
    // A handler that is not durable flushes nothing, so the steps below depend on this; the main
    // settings are left alone, which makes it the default.
    ASSERT_TRUE(upload->isDurable());
    app.writeFile(QStringLiteral("TXT/OLD.TXT"), "old\r\n");
    sendUpload(1, 1, "NEW.TXT", "new order"); // a new name
    sendUpload(1, 2, "OLD.TXT", "changed");   // a name replaced
    // The host may read the file as soon as it is told, so both flushes come first. The folder is
    // flushed for a replaced name as well as for a new one.
    EXPECT_EQ(steps, (QStringList{u"file new order\r\n"_s, u"folder TXT"_s, u"notify NEW.TXT"_s,
                                  u"file changed\r\n"_s, u"folder TXT"_s, u"notify OLD.TXT"_s}));
}

// Groups nest: the inner endGroup must not finish anything, and the outer one completes both
// uploads. File flushes come first, then one folder flush for the two, then the notifications in
// order of arrival.
TEST_F(DurabilityTest, UploadsThatArriveTogetherShareOneFolderFlushAndKeepTheirOrder) {
    upload->beginGroup();
    sendUpload(1, 1, "A.TXT", "a");
    upload->beginGroup(); // a handler let waiting events run: a nested read
    sendUpload(2, 1, "B.TXT", "b");
    upload->endGroup();
    // PDA 1 with serial 1 is still waiting in the group at this point, so uploads not yet
    // completed must count for the repeat check too.
    sendUpload(1, 1, "C.TXT", "repeat"); // dropped as a repeat, as outside a group
    sendUpload(3, 1, "..", "not plain");
    EXPECT_TRUE(steps.isEmpty());
    upload->endGroup();
    EXPECT_EQ(steps, (QStringList{u"file a\r\n"_s, u"file b\r\n"_s, u"folder TXT"_s, u"notify A.TXT"_s,
                                  u"notify B.TXT"_s}));
    EXPECT_EQ(app.readFile(QStringLiteral("TXT/B.TXT")), QByteArray("b\r\n"));
    EXPECT_EQ(txtEntries(), (QStringList{u"A.TXT"_s, u"B.TXT"_s}));
}

TEST_F(DurabilityTest, AGroupFlushThatFailsStoresNothingNotifiesNothingAndTakesTheResend) {
    class FailingSync : public foundation::DiskSync {
    public:
        // Each file flush reports an I/O error, while the folder flush keeps the base class's
        // behaviour.
        int flushFile(int) const override { return EIO; }
    } failing;
    upload->setDiskSync(&failing);
    upload->beginGroup();
    sendUpload(4, 7, "D.TXT", "d");
    upload->endGroup();
    EXPECT_TRUE(steps.isEmpty());
    // Covers temporaries as well as D.TXT: a failed group has to clean up what it had written.
    EXPECT_EQ(txtEntries(), QStringList());
    EXPECT_TRUE(lastEvent().endsWith(u"4号PDA保存(7)消息失败，服务器不通知第三方。"_s)) << lastEvent().toStdString();
    EXPECT_EQ(app.errorLog().filter(u"mdl_PDA.SaveFile"_s).size(), 1);

    upload->setDiskSync(&sync);
    sendUpload(4, 7, "D.TXT", "d"); // the PDA's resend is not taken for a repeat
    EXPECT_EQ(steps.last(), u"notify D.TXT"_s);
}

// Each handler is built after the settings are written, so it sees the new value. The value 0
// turns flushing off; a word such as yes leaves it on.
TEST_F(DurabilityTest, DurableZeroFlushesNothing) {
    radio::FrameIntake otherIntake(*app.foundation);
    writeMainSet(app, {u"[Upload]"_s, u"Durable=0"_s});
    EXPECT_FALSE(radio::UploadHandler(*app.foundation, modes, store, sequenced, nullptr, otherIntake).isDurable());
    writeMainSet(app, {u"[Upload]"_s, u"Durable=yes"_s});
    EXPECT_TRUE(radio::UploadHandler(*app.foundation, modes, store, sequenced, nullptr, otherIntake).isDurable());
}

} // namespace
