// The console's messages written as text frames, read by Qt WebSockets' own client: every length
// form of the header, in order, UTF-8 intact, several frames in one write.
#include "web/TextFrames.h"

#include "support/WaitFor.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace relvano::web;

TEST(TextFramesTest, HeadersCarryTheLengthInSevenSixteenOrSixtyFourBits) {
    const struct {
        qsizetype length;
        QByteArray header;
    } cases[] = {
        {0, QByteArray("\x81\x00", 2)},
        {125, QByteArray("\x81\x7D")},
        {126, QByteArray("\x81\x7E\x00\x7E", 4)},
        {65535, QByteArray("\x81\x7E\xFF\xFF")},
        {65536, QByteArray("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const auto& each : cases) {
        const QByteArray message(each.length, 'x');
        EXPECT_EQ(textFrames({message}), each.header + message) << each.length;
    }
    EXPECT_EQ(textFrames({}), QByteArray());
}

TEST(TextFramesTest, ABrowsersWebSocketReadsEveryMessageOfOneWriteInOrder) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    QTcpSocket* connection = nullptr;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        connection = listener.nextPendingConnection();
        server.handleConnection(connection);
    });
    std::unique_ptr<QWebSocket> upgraded; // the server's end, which is the caller's to delete
    QObject::connect(&server, &QWebSocketServer::newConnection,
                     [&] { upgraded.reset(server.nextPendingConnection()); });

    QWebSocket client;
    QStringList received;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& text) { received.append(text); });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/console").arg(listener.serverPort())));
    ASSERT_TRUE(relvano::testing::waitFor([&] { return upgraded && client.state() == QAbstractSocket::ConnectedState; }));

    const QList<QByteArray> messages{R"({"type":"ready"})", QByteArray(), QByteArray(126, 'a'),
                                     QStringLiteral("{\"line\":\"菜品表 已发\"}").toUtf8(), QByteArray(70000, 'b')};
    connection->write(textFrames(messages));
    ASSERT_TRUE(relvano::testing::waitFor([&] { return received.size() == messages.size(); }));
    for (qsizetype index = 0; index < messages.size(); ++index)
        EXPECT_EQ(received[index].toUtf8(), messages[index]) << index;
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
}

} // namespace
