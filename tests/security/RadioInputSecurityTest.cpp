// What the radio can make the server write: upload file names that try to leave TXT, truncated and
// oversize frames, all through the whole data path from the radio control's user-data event. The
// application folder lies inside a folder of its own, so that a file that escaped would be seen.
#include "datapath/DataPathFixture.h"
#include "devices/DeviceViews.h"
#include "foundation/Gbk.h"
#include "radio/RadioDataPath.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace relvano;
using namespace relvano::testing;

namespace {

QByteArray uploadBytes(int pda, int serial, const QByteArray& name, const QByteArray& content, int length = -1) {
    const int declared = length < 0 ? int(content.size()) : length;
    QByteArray bytes;
    bytes.append(char(0xA0)).append(char(pda)).append(char(serial)).append(char(name.size())).append(name);
    bytes.append(char((declared >> 8) & 0xFF)).append(char(declared & 0xFF)).append(content);
    return bytes;
}

class RadioInputSecurityTest : public ::testing::Test {
protected:
    RadioInputSecurityTest() {
        QDir(outer.path()).mkpath(QStringLiteral("app/TXT"));
        QDir(outer.path()).mkpath(QStringLiteral("app/Log"));
        foundation = std::make_unique<foundation::Foundation>(foundation::AppFolder(appRoot()), clock, console,
                                                              foundation::EventPump());
        modes.g_NotifyMode = QStringLiteral("SCK");
        modes.g_Protocol = QStringLiteral("TCP");
        modes.g_DeviceSave = QStringLiteral("TXT");
        views = std::make_unique<devices::DeviceViews>(*foundation, store, modes, console);
        restart();
    }

    // A new data path, as after a restart: no last sequence or serial numbers.
    void restart() {
        path.reset();
        path = std::make_unique<radio::RadioDataPath>(*foundation, modes, control, store, *views, notifier);
        sequence = 0;
    }

    void deliver(const QByteArray& frame) {
        sequence = (sequence + 1) % 256;
        path->Mestrel1_COMMDATAUSEREVENT(frame, qint32(frame.size()), 0x1234, sequence);
    }

    QString appRoot() const { return outer.path() + QStringLiteral("/app"); }

    // Every file below the outer folder except the logs, as paths relative to it.
    QStringList filesOutsideLogs() const {
        QStringList files;
        QDirIterator it(outer.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(outer.path()).relativeFilePath(it.next());
            if (!relative.startsWith(u"app/Log/"))
                files.append(relative);
        }
        files.sort();
        return files;
    }

    QStringList logLines(const QString& kind) const {
        QFile file(appRoot() + u"/Log/" + kind + u"/20240315.txt");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return foundation::fromGbk(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    QTemporaryDir outer;
    FixedClock clock;
    RecordingConsole console;
    std::unique_ptr<foundation::Foundation> foundation;
    foundation::Modes modes;
    FakeRadioControl control;
    FakeDeviceStore store;
    FakeHostNotifier notifier;
    std::unique_ptr<devices::DeviceViews> views;
    std::unique_ptr<radio::RadioDataPath> path;
    int sequence = 0;
};

TEST_F(RadioInputSecurityTest, FileNamesThatTryToLeaveTxtAreNeverWritten) {
    const QByteArray absolute = QFile::encodeName(outer.path() + QStringLiteral("/absolute.TXT"));
    const QByteArray refused[] = {
        "..",
        "../escaped.TXT",
        "..\\escaped.TXT",
        "../../escaped.TXT",
        "..\\..\\escaped.TXT",
        "TXT/../../escaped.TXT",
        absolute,
        "/tmp/relvano-escaped.TXT",
        "C:\\escaped.TXT",
        "C:escaped.TXT",
        QByteArray("escaped\0.TXT", 12), // a NUL would cut the name short in a C string
        "\x81",                          // lead byte without its second byte
        "\xFF\xFE.TXT",                  // bytes GBK has no character for
        "x.TXT\x81",
    };
    int serial = 1;
    for (const QByteArray& name : refused) {
        SCOPED_TRACE(name.toHex().toStdString());
        deliver(uploadBytes(9, serial++, name, "order"));
        const QStringList events = logLines(QStringLiteral("Event"));
        ASSERT_FALSE(events.isEmpty());
        EXPECT_TRUE(
            events.last().endsWith(u"9号PDA保存(" + QString::number(serial - 1) + u")消息失败，服务器不通知第三方。"))
            << events.last().toStdString();
    }
    EXPECT_TRUE(notifier.notifications.isEmpty());
    EXPECT_EQ(filesOutsideLogs(), QStringList());

    // Names that only look like a way out are plain names and stay below TXT.
    const QByteArray harmless[] = {
        foundation::toGbk(u"．．"_qs), foundation::toGbk(u"／etc"_qs), "...", "..x", "x..", "....", "\xC0\xAF"};
    for (const QByteArray& name : harmless) {
        SCOPED_TRACE(name.toHex().toStdString());
        deliver(uploadBytes(9, serial++, name, "order"));
        ASSERT_FALSE(notifier.notifications.isEmpty());
        EXPECT_EQ(notifier.notifications.last().fileName, foundation::fromGbk(name));
    }
    QStringList expected;
    for (const QByteArray& name : harmless)
        expected.append(u"app/TXT/" + foundation::fromGbk(name));
    expected.sort();
    EXPECT_EQ(filesOutsideLogs(), expected);
}

TEST_F(RadioInputSecurityTest, EveryTruncationOfAnUploadStaysInTxt) {
    const QByteArray name = "O7.TXT";
    const QByteArray content = foundation::toGbk(u"2号桌 宫保鸡丁"_qs);
    const QByteArray frame = uploadBytes(7, 3, name, content);
    for (qsizetype cut = 0; cut <= frame.size(); ++cut) {
        SCOPED_TRACE(cut);
        restart();
        QDir(appRoot() + u"/TXT").removeRecursively();
        QDir(appRoot()).mkpath(QStringLiteral("TXT"));
        notifier.notifications.clear();

        deliver(frame.left(cut));
        // A field cut short reads as what is left of it: the name and content are prefixes of
        // those sent, or nothing is stored at all.
        const QStringList files = filesOutsideLogs();
        ASSERT_LE(files.size(), 1);
        ASSERT_EQ(notifier.notifications.size(), files.size());
        if (files.isEmpty())
            continue;
        const QString stored = notifier.notifications.first().fileName;
        EXPECT_EQ(files.first(), u"app/TXT/" + stored);
        EXPECT_TRUE(QString::fromLatin1(name).startsWith(stored));
        QFile file(appRoot() + u"/TXT/" + stored);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        EXPECT_TRUE(content.startsWith(bytes.chopped(2)));
    }
}

TEST_F(RadioInputSecurityTest, OversizeFramesAreRefusedWholeAndTheLargestLegalOneIsStored) {
    struct Case {
        const char* what;
        QByteArray frame;
        bool stored;
        const char16_t* errorModule; // the error log's last module, or null for no new error line
    };
    const QByteArray name = "BIG.TXT";
    const int overhead = 6 + int(name.size());
    const Case cases[] = {
        {"16,383-byte frame", uploadBytes(1, 1, name, QByteArray(16383 - overhead, 'x')), true, nullptr},
        {"16,384-byte frame", uploadBytes(1, 2, name, QByteArray(16384 - overhead, 'x')), false,
         u"frmMain.ConversionFromCOMM"},
        {"65,535-byte frame", uploadBytes(1, 3, name, QByteArray(65535 - overhead, 'x')), false,
         u"frmMain.ConversionFromCOMM"},
        {"length field 16,384 on a short frame", uploadBytes(1, 4, name, "x", 16384), false, u"mdl_PDA.PDA_CD_TXT_REQ"},
        {"length field 65,535 on a short frame", uploadBytes(1, 5, name, "x", 65535), false, u"mdl_PDA.PDA_CD_TXT_REQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(appRoot() + u"/TXT/" + QString::fromLatin1(name));
        const qsizetype notified = notifier.notifications.size();
        const qsizetype errors = logLines(QStringLiteral("Error")).size();
        deliver(c.frame);
        EXPECT_EQ(notifier.notifications.size(), notified + (c.stored ? 1 : 0));
        EXPECT_EQ(QFile::exists(appRoot() + u"/TXT/" + QString::fromLatin1(name)), c.stored);
        const QStringList errorLines = logLines(QStringLiteral("Error"));
        if (c.errorModule) {
            ASSERT_GT(errorLines.size(), errors);
            EXPECT_TRUE(errorLines.last().contains(u"Error Module:" + QString::fromUtf16(c.errorModule)))
                << errorLines.last().toStdString();
        } else {
            EXPECT_EQ(errorLines.size(), errors);
        }
        // Whatever happened to the frame, nothing was queued back to the radio for it.
        EXPECT_TRUE(control.frames.isEmpty());
    }
}

} // namespace
