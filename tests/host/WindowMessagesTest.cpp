// Window messages as local datagrams: the 12-byte format, binding, posting, bad datagrams.
#include "host/WindowMessages.h"
#include "HostTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace relvano::host;
using relvano::testing::Received;
using relvano::testing::waitFor;

namespace {

// A datagram socket of the test's own, sending raw bytes to a path.
bool sendRaw(const QString& path, const QByteArray& bytes) {
    // Goes around the encoder, so that lengths postWindowMessage would not send can reach a bound
    // window.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    // The structure was zeroed above, which gives the copied path its terminating zero.
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const ssize_t sent = ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    // A datagram goes out whole or not at all. An error gives -1, which differs from the size even
    // for an empty datagram.
    return sent == bytes.size();
}

} // namespace

// Three unsigned 32-bit fields, lowest byte first: 1280 is 0x500 and becomes 00050000, 4660 is
// 0x1234 and becomes 34120000.
TEST(WindowMessagesTest, MessageIsTwelveLittleEndianBytes) {
    EXPECT_EQ(encodeWindowMessage({1280, 1, 4660}).toHex(), QByteArray("000500000100000034120000"));
    EXPECT_EQ(encodeWindowMessage({16, 0, 0xFFFFFFFF}).toHex(), QByteArray("1000000000000000ffffffff"));
    // Fields with differing bytes bring a swapped order or a lost high half to light in the round
    // trip.
    const WindowMessage message{0x01020304, 0xA0B0C0D0, 40000};
    EXPECT_EQ(decodeWindowMessage(encodeWindowMessage(message)), message);
    EXPECT_FALSE(decodeWindowMessage(QByteArray(11, '\0')));
    EXPECT_FALSE(decodeWindowMessage(QByteArray(13, '\0')));
    EXPECT_FALSE(decodeWindowMessage(QByteArray()));
}

TEST(WindowMessagesTest, BoundWindowReceivesPostedMessagesAndCloseRemovesItsSocket) {
    QTemporaryDir folder;
    WindowMessages window(folder.path());
    Received received;
    received.connectTo(window);
    // bind returns a failure or nothing, so a false result means the window is bound.
    ASSERT_FALSE(window.bind(4660));

    const QString socketPath = folder.path() + u"/run/hwnd-4660";
    // The word struct is needed, because the function stat hides the type of the same name.
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(folder.path() + u"/run").constData(), &status), 0);
    // Only the owner may enter the run folder, which keeps other users' processes from reaching
    // the sockets by path.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // lstat looks at the entry itself, so a symbolic link to a socket would not pass.
    ASSERT_EQ(::lstat(QFile::encodeName(socketPath).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));

    // Posts once through the free function and once through a window's own method; both must
    // arrive, in the order sent.
    EXPECT_TRUE(postWindowMessage(folder.path(), 4660, {1280, 0, 12}));
    EXPECT_TRUE(window.post(4660, {16, 2, 3}));
    ASSERT_TRUE(waitFor([&] { return received.messages.size() == 2; }));
    EXPECT_EQ(received.messages[0], (WindowMessage{1280, 0, 12}));
    EXPECT_EQ(received.messages[1], (WindowMessage{16, 2, 3}));

    window.close();
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    EXPECT_FALSE(postWindowMessage(folder.path(), 4660, {1280, 0, 12}));
}

TEST(WindowMessagesTest, PostFailsWhereNoWindowIsBound) {
    QTemporaryDir folder;
    EXPECT_FALSE(postWindowMessage(folder.path(), 4660, {1280, 0, 1})); // no run folder
    // Binding handle 1 creates the run folder, so the next failure comes from the missing socket
    // and not from a missing folder.
    WindowMessages other(folder.path());
    ASSERT_FALSE(other.bind(1));
    EXPECT_FALSE(postWindowMessage(folder.path(), 4660, {1280, 0, 1})); // no socket of that handle
    EXPECT_FALSE(postWindowMessage(folder.path(), 0, {1280, 0, 1}));
    EXPECT_FALSE(postWindowMessage(folder.path(), -1, {1280, 0, 1}));
}

TEST(WindowMessagesTest, DatagramsOfAnyOtherLengthAreIgnored) {
    QTemporaryDir folder;
    WindowMessages window(folder.path());
    Received received;
    received.connectTo(window);
    ASSERT_FALSE(window.bind(77));
    const QString path = windowSocketPath(folder.path(), 77);
    // Lengths just below and above 12, a long one and an empty one. The valid message goes last as
    // a marker: local datagrams keep their order, so once it arrives the four before it have been
    // dealt with.
    ASSERT_TRUE(sendRaw(path, QByteArray(11, '\x01')));
    ASSERT_TRUE(sendRaw(path, QByteArray(13, '\x01')));
    ASSERT_TRUE(sendRaw(path, QByteArray(4000, '\x01')));
    ASSERT_TRUE(sendRaw(path, QByteArray()));
    ASSERT_TRUE(sendRaw(path, encodeWindowMessage({1280, 0, 5})));
    ASSERT_TRUE(waitFor([&] { return !received.messages.isEmpty(); }));
    // Gives a wrongly accepted datagram time to show up before the count is fixed at one.
    relvano::testing::settle();
    ASSERT_EQ(received.messages.size(), 1);
    EXPECT_EQ(received.messages[0], (WindowMessage{1280, 0, 5}));
}

TEST(WindowMessagesTest, StaleFileOfTheSameHandleIsReplaced) {
    QTemporaryDir folder;
    // A window that ended without removing its socket file, and a plain file in the other's place.
    QDir(folder.path()).mkpath(u"run"_qs);
    // Closing a bound local socket leaves its file behind, which is just what a crashed window
    // leaves. The path exists, yet posting to it fails because no socket is listening there.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(windowSocketPath(folder.path(), 9));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_FALSE(postWindowMessage(folder.path(), 9, {1280, 0, 1}));
    QFile plain(windowSocketPath(folder.path(), 10));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    WindowMessages other(folder.path());
    // A plain file in the way is replaced just like a stale socket.
    ASSERT_FALSE(other.bind(10));
    WindowMessages window(folder.path());
    Received received;
    received.connectTo(window);
    ASSERT_FALSE(window.bind(9));
    EXPECT_TRUE(postWindowMessage(folder.path(), 9, {1280, 0, 1}));
    EXPECT_TRUE(waitFor([&] { return received.messages.size() == 1; }));
}

TEST(WindowMessagesTest, BindFailsWhereTheRunFolderCannotBeMade) {
    QTemporaryDir folder;
    // A file named run stands where the folder should be, so the folder cannot be created.
    QFile blocker(folder.path() + u"/run");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WindowMessages window(folder.path());
    const auto failure = window.bind(5);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->number, 0);
    EXPECT_FALSE(failure->description.isEmpty());
    EXPECT_FALSE(window.isBound());
}

TEST(WindowMessagesTest, LongApplicationFolderStillWorks) {
    QTemporaryDir base;
    QString deep = base.path();
    // Grows the path to at least 200 characters, more than the 108 bytes Linux allows for a local
    // socket address. Binding, posting and removal must all cope with that.
    while (deep.size() < 200)
        deep += u"/a-rather-long-folder-name";
    ASSERT_TRUE(QDir().mkpath(deep));
    WindowMessages window(deep);
    Received received;
    received.connectTo(window);
    ASSERT_FALSE(window.bind(123456));
    EXPECT_TRUE(postWindowMessage(deep, 123456, {1280, 0, 3}));
    ASSERT_TRUE(waitFor([&] { return received.messages.size() == 1; }));
    window.close();
    EXPECT_FALSE(QFileInfo::exists(windowSocketPath(deep, 123456)));
}

TEST(WindowMessagesTest, CloseInsideTheSignalStopsFurtherMessages) {
    QTemporaryDir folder;
    WindowMessages window(folder.path());
    int seen = 0;
    QObject::connect(&window, &WindowMessages::messageReceived, &window, [&] {
        ++seen;
        window.close();
    });
    ASSERT_FALSE(window.bind(31));
    // Both messages are waiting in the socket before the first signal is raised. Closing in the
    // handler must therefore also drop the second one, which has already been sent.
    ASSERT_TRUE(window.post(31, {1280, 0, 1}));
    ASSERT_TRUE(window.post(31, {1280, 0, 2}));
    ASSERT_TRUE(waitFor([&] { return seen > 0; }));
    relvano::testing::settle();
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(window.isBound());
}
