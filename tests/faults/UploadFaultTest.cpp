// Faults met by the running server while PDAs upload and the operator downloads: the TXT folder
// not writable, a full disk, the host's connection dropped, the coordinator link cut in the middle
// of a download, the server killed, the Log folder removed. The real relvano program runs
// headless; a test coordinator delivers the uploads and a test host reads the notifications.
#include "FaultRig.h"

#include "foundation/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace relvano;
using namespace relvano::faults;
using namespace Qt::StringLiterals;

namespace {

QString saveFailed(int pda, int serial) {
    return u"mdl_PDA.PDA_CD_TXT_REQ|"_s + QString::number(pda) + u"号PDA保存("_s + QString::number(serial) +
           u")消息失败，服务器不通知第三方。"_s;
}

class UploadFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostPort = freePort();
        server.writeMainSet(hostPort, coordinator.port());
    }

    // Starts the server and waits until the coordinator link is up and the host is linked.
    void startLinked(const QStringList& wrapper = {}) {
        ASSERT_TRUE(server.start(wrapper)) << server.err.toStdString();
        ASSERT_TRUE(waitFor([this] { return coordinator.initCount() >= 1; })) << server.err.toStdString();
        linkHost();
    }

    // Connects the host and proves the link with probe uploads of PDA 250 until one is notified
    // (the server takes the connection on its own event loop, after the handshake).
    void linkHost() {
        host.connectTo(hostPort);
        ASSERT_TRUE(waitFor([this] { return host.connected(); }));
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QString name = u"P250_"_s + QString::number(probe) + u".TXT"_s;
            coordinator.deliverFresh(uploadFrame(250, probe++, name.toLatin1(), "probe"));
            if (waitFor([&] { return host.countFor(name) > 0; }, 1000))
                return;
        }
        FAIL() << "the host never got a notification";
    }

    void upload(int pda, int serial, const QByteArray& name, const QByteArray& content) {
        coordinator.deliverFresh(uploadFrame(pda, serial, name, content));
    }

    bool eventSeen(const QString& line) {
        return waitFor([&] { return server.events().contains(line); });
    }

    TestCoordinator coordinator;
    HostClient host;
    ServerRun server;
    quint16 hostPort = 0;
    int probe = 1;
};

TEST_F(UploadFaultTest, TxtFolderNotWritableThenWritableAgain) {
    QStringList wrapper;
    if (!server.handToUnprivilegedUser(wrapper))
        GTEST_SKIP() << "cannot run the server as the user nobody (setpriv missing, or the program out of its "
                        "reach), and as root a folder mode cannot stop it";
    startLinked(wrapper);
    const QString txt = server.path(u"TXT"_s);
    ASSERT_TRUE(QFile::setPermissions(txt, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther));

    upload(3, 10, "O3.TXT", "order while TXT is closed");
    ASSERT_TRUE(eventSeen(saveFailed(3, 10))) << server.events().join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.path(u"TXT/O3.TXT"_s)));
    EXPECT_TRUE(server.errors().filter(u"mdl_PDA.SaveFile|"_s).size() == 1)
        << server.errors().join(u'\n').toStdString();

    ASSERT_TRUE(QFile::setPermissions(txt, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther));
    // The PDA resends the same message: a failed save is no repeat, so it is stored and notified now.
    upload(3, 10, "O3.TXT", "order while TXT is closed");
    ASSERT_TRUE(waitFor([this] { return host.countFor(u"O3.TXT"_s) == 1; }));
    EXPECT_EQ(server.readFile(u"TXT/O3.TXT"_s), QByteArray("order while TXT is closed\r\n"));
    const auto notified = host.notifications();
    EXPECT_EQ(notified.last().pda, 3);
    EXPECT_EQ(notified.last().serial, 10);
    EXPECT_TRUE(server.events().filter(u"重发"_s).isEmpty());
    EXPECT_TRUE(server.quit());
    EXPECT_EQ(host.countFor(u"O3.TXT"_s), 1);
}

// A small file system mounted over TXT and filled up; without the right to mount, a file-size
// limit on the server (writes beyond it fail with EFBIG) stands in for it.
class FullDisk {
public:
    explicit FullDisk(const QString& folder)
        : m_folder(folder) {
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k,mode=0755") == 0;
    }
    ~FullDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

    // Fills the file system with one file until a write fails.
    bool fill() {
        QFile filler(m_folder + u"/filler.bin"_s);
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }
    bool release() { return QFile::remove(m_folder + u"/filler.bin"_s); }

private:
    QString m_folder;
    bool m_mounted = false;
};

// The wrapper that runs the server with a file-size limit and SIGXFSZ ignored.
QStringList fileSizeLimit(qint64 bytes) {
    return {u"/bin/sh"_s, u"-c"_s,      u"trap '' XFSZ; exec \"$@\""_s,
            u"sh"_s,      u"prlimit"_s, u"--fsize="_s + QString::number(bytes)};
}

TEST_F(UploadFaultTest, FullDiskDuringUploadsKeepsTheOldFileAndStoresTheResend) {
    const QByteArray oldFile = "old order of PDA 5\r\n";
    const QByteArray bigOrder(6000, 'x');
    FullDisk disk(server.path(u"TXT"_s));
    server.writeFile(u"TXT/O5.TXT"_s, oldFile);
    if (disk.mounted()) {
        startLinked();
        ASSERT_TRUE(disk.fill());
    } else {
        if (!QFileInfo::exists(u"/usr/bin/prlimit"_s))
            GTEST_SKIP() << "neither a tmpfs mount nor prlimit is available";
        startLinked(fileSizeLimit(4096)); // the probes are small enough
    }

    upload(5, 20, "O5.TXT", bigOrder);
    ASSERT_TRUE(eventSeen(saveFailed(5, 20))) << server.events().join(u'\n').toStdString();
    EXPECT_EQ(server.readFile(u"TXT/O5.TXT"_s), oldFile);
    EXPECT_EQ(server.txtFiles(u"*relvano-tmp*"_s), QStringList()); // no partial temporary left behind
    EXPECT_EQ(host.countFor(u"O5.TXT"_s), 0);
    EXPECT_FALSE(server.errors().filter(u"mdl_PDA.SaveFile|"_s).isEmpty());

    if (disk.mounted()) {
        ASSERT_TRUE(disk.release());
        upload(5, 20, "O5.TXT", bigOrder); // the resend, once there is room
        ASSERT_TRUE(waitFor([this] { return host.countFor(u"O5.TXT"_s) == 1; }));
        EXPECT_EQ(server.readFile(u"TXT/O5.TXT"_s), bigOrder + "\r\n");
    } else {
        upload(5, 21, "O5.TXT", "small order"); // below the limit it goes through
        ASSERT_TRUE(waitFor([this] { return host.countFor(u"O5.TXT"_s) == 1; }));
        EXPECT_EQ(server.readFile(u"TXT/O5.TXT"_s), QByteArray("small order\r\n"));
    }
    EXPECT_TRUE(server.quit());
}

TEST_F(UploadFaultTest, HostConnectionDroppedAndRestored) {
    startLinked();
    upload(3, 1, "A3_1.TXT", "before the drop");
    ASSERT_TRUE(waitFor([this] { return host.countFor(u"A3_1.TXT"_s) == 1; }));

    host.drop();
    // Uploads while no host is connected are stored; the failed notification is in the error log
    // and waits in the journal. The server sees the drop on its own time, so uploads go on until
    // one notification has failed; those before went into the dropped connection.
    int serial = 2;
    const auto notifyFailures = [this] { return server.errors().filter(u"frmMain.SendNotify|"_s).size(); };
    for (; serial < 30 && notifyFailures() == 0; ++serial) {
        const QByteArray name = "B3_" + QByteArray::number(serial) + ".TXT";
        upload(3, serial, name, "while the host is away");
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(server.path(u"TXT/"_s + QString::fromLatin1(name))); }));
        waitFor([&] { return notifyFailures() > 0; }, 300);
    }
    EXPECT_GT(notifyFailures(), 0) << server.errors().join(u'\n').toStdString();

    linkHost(); // a new connection: the server listens again after the drop
    upload(3, serial, "C3.TXT", "after the host is back");
    ASSERT_TRUE(waitFor([this] { return host.countFor(u"C3.TXT"_s) == 1; }));
    EXPECT_TRUE(server.quit());
    // The journaled notification comes once, before the newer one.
    QStringList names;
    for (const auto& notification : host.notifications())
        names.append(notification.fileName);
    const QString failed = u"B3_"_s + QString::number(serial - 1) + u".TXT"_s;
    EXPECT_EQ(names.count(failed), 1) << names.join(u' ').toStdString();
    EXPECT_LT(names.indexOf(failed), names.indexOf(u"C3.TXT"_s)) << names.join(u' ').toStdString();
    EXPECT_EQ(host.countFor(u"C3.TXT"_s), 1);
    EXPECT_EQ(host.countFor(u"A3_1.TXT"_s), 1);
}

TEST_F(UploadFaultTest, CoordinatorLinkCutInTheMiddleOfADownload) {
    constexpr int Chunks = 100;
    QByteArray table;
    for (int chunk = 0; chunk < Chunks; ++chunk)
        table += QByteArray(20000, char('A' + chunk % 26));
    server.writeFile(u"TXT/菜品类别表.TXT"_s, table);
    startLinked();

    const QString lost = u"与协调器的连接已断开"_s;
    const QString back = u"与协调器的连接已恢复"_s;
    const QString refused = u"frmMain.SendMessage|无法加载Corvad.dll"_s;
    int received = 0;
    int refusals = 0;
    // The cut comes as the first chunk arrives; the server may have written every chunk to the
    // socket by the time it sees the break, so the cut is tried again until chunks are refused.
    for (int attempt = 0; attempt < 3 && refusals == 0; ++attempt) {
        coordinator.sent.clear();
        coordinator.onSend = [this](const radio::SendBody&) { coordinator.cut(); };
        const int refusedBefore = server.events().count(refused);
        const int lostBefore = server.events().filter(lost).size();
        server.send("download 3 0\n");
        ASSERT_TRUE(waitFor([&] { return server.events().filter(lost).size() > lostBefore; }, 20000));
        // Every chunk was either written to the link or refused with a box.
        ASSERT_TRUE(waitFor([&] { return server.out.count(u" 返回数据: 04"_s) >= (attempt + 1) * Chunks; }, 30000));
        received = int(coordinator.sent.size());
        refusals = server.events().count(refused) - refusedBefore;
        coordinator.onSend = nullptr;
        ASSERT_TRUE(coordinator.restore());
        ASSERT_TRUE(waitFor([&] { return server.events().filter(back).size() > attempt; }, 20000));
    }
    ASSERT_GT(refusals, 0) << "the server never saw the break before the end of the download";
    EXPECT_GE(received, 1);
    EXPECT_LE(received + refusals, Chunks);
    std::printf("link cut during a download of %d chunks: %d reached the coordinator, %d refused\n", Chunks, received,
                refusals);
    // The operator sees why: the link's state in the status panel before the refusal boxes.
    const qsizetype lostAt = server.out.indexOf(u"status: "_s + lost);
    const qsizetype boxAt = server.err.indexOf(u"Prompt: Relvano: 无法加载Corvad.dll"_s);
    EXPECT_GE(lostAt, 0) << "no status line for the broken link";
    EXPECT_GE(boxAt, 0);
    EXPECT_TRUE(waitFor([&] { return server.out.contains(u"status: "_s + back); }));

    // After the link is back the whole file goes out.
    coordinator.sent.clear();
    server.send("download 3 0\n");
    ASSERT_TRUE(waitFor([&] { return coordinator.sent.size() == Chunks; }, 30000)) << coordinator.sent.size();
    QByteArray delivered;
    for (const radio::SendBody& body : coordinator.sent)
        delivered += body.frame.mid(7);
    EXPECT_EQ(delivered, table);
    EXPECT_TRUE(server.quit());
}

TEST_F(UploadFaultTest, KilledDuringUploadsLeavesEveryFileWholeOldOrNew) {
    constexpr int Files = 20;
    constexpr int Versions = 60;
    // Every whole content a file may hold: its old one and each version an upload brings.
    QSet<QByteArray> whole;
    for (int file = 0; file < Files; ++file) {
        const QByteArray old = "old file " + QByteArray::number(file) + "\r\n";
        server.writeFile(u"TXT/W%1.TXT"_s.arg(file), old);
        whole.insert(old);
    }
    const auto version = [](int file, int round) -> QByteArray {
        return QByteArray(3000 + 97 * (round % 40), char('a' + (file + round) % 26)) + QByteArray::number(round);
    };
    startLinked();
    QList<QByteArray> frames;
    for (int round = 0; round < Versions; ++round) {
        for (int file = 0; file < Files; ++file) {
            const QByteArray content = version(file, round);
            whole.insert(content + "\r\n");
            frames.append(uploadFrame(file + 1, round + 1, "W" + QByteArray::number(file) + ".TXT", content));
        }
    }
    for (const QByteArray& frame : frames)
        coordinator.deliverFresh(frame);
    ASSERT_TRUE(waitFor([this] { return server.out.count(u" 接收数据: A0"_s) >= 300; }, 30000));
    ::kill(pid_t(server.processId()), SIGKILL);
    ASSERT_TRUE(waitFor([this] { return !server.running(); }));

    int replaced = 0;
    for (int file = 0; file < Files; ++file) {
        const QByteArray content = server.readFile(u"TXT/W%1.TXT"_s.arg(file));
        EXPECT_TRUE(whole.contains(content)) << "W" << file << ".TXT is not whole: " << content.size() << " bytes";
        replaced += content.startsWith("old file") ? 0 : 1;
    }
    EXPECT_GT(replaced, 0);
    std::printf("killed during uploads: %d of %d files replaced, all whole\n", replaced, Files);
    // Whatever was left half-written has a temporary name that no reader of *.TXT takes.
    for (const QString& name : server.txtFiles(u"*.TXT"_s))
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
}

TEST_F(UploadFaultTest, LogFolderRemovedWhileRunning) {
    startLinked();
    ASSERT_TRUE(QDir(server.path(u"Log"_s)).removeRecursively());
    upload(4, 1, "O4.TXT", "order without logs");
    ASSERT_TRUE(waitFor([this] { return host.countFor(u"O4.TXT"_s) == 1; }));
    upload(4, 1, "O4.TXT", "order without logs"); // a resend: dropped, with nowhere to log it
    upload(4, 2, "O4_2.TXT", "next order");
    ASSERT_TRUE(waitFor([this] { return host.countFor(u"O4_2.TXT"_s) == 1; }));
    EXPECT_EQ(server.readFile(u"TXT/O4.TXT"_s), QByteArray("order without logs\r\n"));
    EXPECT_TRUE(server.quit()) << server.err.toStdString();
    EXPECT_EQ(host.countFor(u"O4.TXT"_s), 1);
    // Only start-up makes the Log folder: the server goes on without logs and does not bring it back.
    EXPECT_FALSE(QFileInfo::exists(server.path(u"Log"_s)));
}

} // namespace
