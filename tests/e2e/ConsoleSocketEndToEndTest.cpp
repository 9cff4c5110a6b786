// The running server's console over its local socket, end to end: the real relvano binary,
// headless, with the radio simulator's PDAs; clients connect to run/console.sock as any operator
// on the machine would. Hello, the state and ready; the same lines as standard input; downloads
// and their cells; a PDA that joins late; two clients; every bad input; a client that never reads;
// and relvano --command with its exit codes, also against a socket that a killed server left.
#include "MenuFilesFixture.h"
#include "support/LogEntries.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace relvano::e2e;
using namespace Qt::StringLiterals;

// A client of the console socket: every message it was sent, in order, each a JSON object.
class ConsoleClient {
public:
    bool connect(const QString& path) {
        m_socket.connectToServer(path);
        return m_socket.waitForConnected(Timeout);
    }

    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(Timeout);
    }

    // The next message after the last one waited for that the test accepts (or the first from
    // message number from on); empty after the timeout.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& wanted, int timeout = Timeout,
                        std::optional<qsizetype> from = std::nullopt) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            collect();
            for (qsizetype i = from.value_or(m_searched); i < messages.size(); ++i) {
                if (wanted(messages[i])) {
                    m_searched = i + 1;
                    return messages[i];
                }
            }
            if (timer.elapsed() > timeout || m_socket.state() != QLocalSocket::ConnectedState)
                return {};
            m_socket.waitForReadyRead(100);
        }
    }

    QJsonObject waitForType(const QString& type) {
        return waitFor([&type](const QJsonObject& message) { return message.value(u"type") == type; });
    }

    QJsonObject waitForReply(double id) {
        return waitFor([id](const QJsonObject& message) {
            return message.value(u"type") == u"reply"_s && message.value(u"id").toDouble() == id;
        });
    }

    // Sends a command and waits for its reply.
    QJsonObject command(double id, const QString& line) {
        send(QJsonDocument(QJsonObject{{u"type"_s, u"command"_s}, {u"id"_s, id}, {u"line"_s, line}})
                 .toJson(QJsonDocument::Compact) +
             '\n');
        return waitForReply(id);
    }

    QLocalSocket& socket() { return m_socket; }
    QList<QJsonObject> messages;

private:
    void collect() {
        m_pending += m_socket.readAll();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            messages.append(QJsonDocument::fromJson(m_pending.left(end)).object());
            m_pending.remove(0, end + 1);
        }
    }

    QLocalSocket m_socket;
    QByteArray m_pending;
    qsizetype m_searched = 0;
};

QStringList textsOf(const QJsonValue& value) {
    QStringList texts;
    for (const QJsonValue& entry : value.toArray())
        texts.append(entry.toString());
    return texts;
}

class ConsoleSocketEndToEnd : public MenuFilesFixture {
protected:
    QString socketPath() const { return folder.filePath(u"run/console.sock"_s); }

    // Starts the server; once the PDAs have joined, its console socket is there. (Not the fixture's
    // startServer: this one waits for the PDAs, not for the status line.)
    void startServer(Child& child, const QStringList& pdas) {
        ASSERT_TRUE(child.start(binary("src/app/relvano"), {u"--app-dir"_s, folder.path(), u"--headless"_s}));
        for (const QString& pda : pdas) {
            const QString number = pda.section(u':', 0, 0);
            ASSERT_TRUE(radio.waitForLine(u"^registered PDA " + number + u" at .*: accepted").hasMatch())
                << radio.transcript().toStdString() << child.transcript().toStdString();
        }
    }

    void start(const QStringList& pdas = {u"1:0x0101"_s, u"2:0x0102"_s}) {
        startRadio(pdas);
        startServer(server, pdas);
    }

    // relvano --command LINE on the folder: exit code, standard output, standard error.
    struct Outcome {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Outcome runCommand(const QString& line) {
        QProcess process;
        process.start(binary("src/app/relvano"), {u"--app-dir"_s, folder.path(), u"--command"_s, line});
        if (!process.waitForFinished(Timeout))
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

TEST_F(ConsoleSocketEndToEnd, HelloTheStateInOrderReadyAndTheLinesOfStandardInput) {
    start();
    ConsoleClient client;
    ASSERT_TRUE(client.connect(socketPath()));
    ASSERT_FALSE(client.waitForType(u"ready"_s).isEmpty());
    const QJsonObject hello = client.messages.first();
    EXPECT_EQ(hello.value(u"type").toString(), u"hello"_s);
    EXPECT_EQ(hello.value(u"server").toString(), u"relvano " RELVANO_VERSION ""_s);
    EXPECT_EQ(hello.value(u"folder").toString(), QDir(folder.path()).absolutePath());
    QString order;
    for (const QJsonObject& message : client.messages)
        order += message.value(u"type").toString() + u' ';
    EXPECT_TRUE(QRegularExpression(u"^hello devices pdas (cell )*status status status journal (activity )*ready $"_s)
                    .match(order)
                    .hasMatch())
        << order.toStdString();
    EXPECT_EQ(client.messages[2].value(u"pdas").toArray(), (QJsonArray{1, 2}));
    const QJsonArray devices = client.messages[1].value(u"devices").toArray();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].toObject().value(u"device").toString(), u"PDA1"_s);
    EXPECT_EQ(devices[0].toObject().value(u"address").toString(), u"0101"_s);
    EXPECT_EQ(devices[1].toObject().value(u"number").toInt(), 2);
    EXPECT_FALSE(devices[1].toObject().value(u"stale").toBool());
    // The socket is the folder's operators': owner and group.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0660u);

    const QJsonObject reply = client.command(1, u"devices"_s);
    EXPECT_TRUE(reply.value(u"ok").toBool());
    EXPECT_TRUE(textsOf(reply.value(u"err")).isEmpty());
    const QStringList socketLines = textsOf(reply.value(u"out"));
    ASSERT_EQ(socketLines.size(), 3);
    server.write(u"devices"_s);
    const QRegularExpressionMatch count = server.waitForLine(u"^devices: \\d+$"_s);
    ASSERT_TRUE(count.hasMatch());
    QStringList inputLines{count.captured(0)};
    for (int line = 1; line < socketLines.size(); ++line)
        inputLines.append(server.waitForLine(u"^device: .*$"_s).captured(0));
    EXPECT_EQ(socketLines, inputLines);
}

TEST_F(ConsoleSocketEndToEnd, ADownloadThroughTheSocketReachesThePdasAndEveryClientSeesItsCells) {
    start();
    ConsoleClient first;
    ConsoleClient second;
    ASSERT_TRUE(first.connect(socketPath()));
    ASSERT_TRUE(second.connect(socketPath()));
    ASSERT_FALSE(first.waitForType(u"ready"_s).isEmpty());
    ASSERT_FALSE(second.waitForType(u"ready"_s).isEmpty());

    const QJsonObject reply = first.command(1, u"download 1 0"_s);
    EXPECT_TRUE(reply.value(u"ok").toBool());
    EXPECT_EQ(textsOf(reply.value(u"out")), QStringList{u"download: PDA 1 菜品类别表 queued 0/1"_s});
    const auto sentCell = [](const QString& row, const QString& table) {
        return [row, table](const QJsonObject& message) {
            return message.value(u"type") == u"cell"_s && message.value(u"row") == row &&
                   message.value(u"table") == table && message.value(u"state") == u"sent"_s;
        };
    };
    const QJsonObject cell = second.waitFor(sentCell(u"PDA 1"_s, u"菜品类别表"_s));
    ASSERT_FALSE(cell.isEmpty()) << server.transcript().toStdString();
    EXPECT_EQ(cell.value(u"done").toInt(), 1);
    EXPECT_EQ(cell.value(u"total").toInt(), 1);
    ASSERT_TRUE(server.waitForLine(u"^download: PDA 1 菜品类别表 sent 1/1$"_s).hasMatch());

    // The other way round: the second client's broadcast reaches the first.
    EXPECT_TRUE(second.command(2, u"broadcast 1"_s).value(u"ok").toBool());
    EXPECT_FALSE(first.waitFor(sentCell(u"广播"_s, u"菜品表"_s)).isEmpty()) << server.transcript().toStdString();
    const QJsonObject downloads = first.command(3, u"downloads"_s);
    EXPECT_EQ(textsOf(downloads.value(u"out")),
              (QStringList{u"downloads: 2"_s, u"download: PDA 1 菜品类别表 sent 1/1"_s,
                           u"download: 广播 菜品表 sent 2/2"_s}));
}

TEST_F(ConsoleSocketEndToEnd, APdaThatJoinsLateArrivesInTheDeviceListAndThePdaTree) {
    start();
    ConsoleClient client;
    ASSERT_TRUE(client.connect(socketPath()));
    ASSERT_FALSE(client.waitForType(u"ready"_s).isEmpty());
    radio.write(u"register PDA 12 0x012C"_s);
    const QJsonObject pdas = client.waitFor([](const QJsonObject& message) {
        return message.value(u"type") == u"pdas"_s && message.value(u"pdas").toArray().contains(12);
    });
    EXPECT_EQ(pdas.value(u"pdas").toArray(), (QJsonArray{1, 2, 12})) << server.transcript().toStdString();
    const QJsonObject devices = client.waitFor([](const QJsonObject& message) {
        if (message.value(u"type") != u"devices"_s)
            return false;
        for (const QJsonValue& device : message.value(u"devices").toArray()) {
            if (device.toObject().value(u"number").toInt() == 12)
                return device.toObject().value(u"address").toString() == u"012C"_s;
        }
        return false;
    });
    EXPECT_FALSE(devices.isEmpty());
    // And it can be sent to at once.
    EXPECT_TRUE(client.command(1, u"download 12 0"_s).value(u"ok").toBool());
}

TEST_F(ConsoleSocketEndToEnd, EveryBadInputIsAnsweredInOrderAndChangesNothing) {
    start();
    ConsoleClient client;
    ASSERT_TRUE(client.connect(socketPath()));
    ASSERT_FALSE(client.waitForType(u"ready"_s).isEmpty());
    struct Case {
        QByteArray line;
        double id;
        QString err; // the start of the one error line
    } cases[] = {
        {"devices", 0, u"not JSON"_s},
        {R"([{"type":"command","id":1,"line":"devices"}])", 0, u"a message must be a JSON object"_s},
        {R"({"type":"subscribe","id":5})", 5, u"unknown message type: subscribe"_s},
        {R"({"type":"command","line":"broadcast 0"})", 0, u"a command needs a numeric id"_s},
        {R"({"type":"command","id":"6","line":"broadcast 0"})", 0, u"a command needs a numeric id"_s},
        {R"({"type":"command","id":7,"line":"fly"})", 7, u"Unknown command: fly"_s},
        {R"({"type":"command","id":8,"line":"quit"})", 8, u"quit: only the server's standard input"_s},
        {R"({"type":"command","id":9,"line":"download 99 0"})", 9, u"download: PDA 99 is not in the PDA tree"_s},
        {R"({"type":"command","id":10,"line":"broadcast 8"})", 10, u"broadcast: there is no table box 8"_s},
        {"{\"type\":\"command\",\"id\":11,\"line\":\"" + QByteArray(70 * 1024, 'x') + "\"}", 0,
         u"a message may be 64 KiB at the most"_s},
    };
    QByteArray all;
    for (const Case& c : cases)
        all += c.line + '\n';
    client.send(all + R"({"type":"command","id":12,"line":"downloads"})" + '\n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.left(60).toStdString());
        const QJsonObject reply = client.waitForType(u"reply"_s);
        ASSERT_FALSE(reply.isEmpty()) << server.transcript().toStdString();
        EXPECT_EQ(reply.value(u"id").toDouble(), c.id);
        EXPECT_FALSE(reply.value(u"ok").toBool());
        EXPECT_TRUE(textsOf(reply.value(u"out")).isEmpty());
        const QStringList err = textsOf(reply.value(u"err"));
        ASSERT_EQ(err.size(), 1);
        EXPECT_TRUE(err[0].startsWith(c.err)) << err[0].toStdString();
    }
    // Nothing was sent or closed; the same connection goes on.
    const QJsonObject last = client.waitForType(u"reply"_s);
    EXPECT_EQ(last.value(u"id").toDouble(), 12);
    EXPECT_EQ(textsOf(last.value(u"out")), QStringList{u"downloads: 0"_s});

    // Clients that leave mid-line or mid-command are no news to anyone.
    {
        ConsoleClient leaving;
        ASSERT_TRUE(leaving.connect(socketPath()));
        leaving.send(R"({"type":"command","id":1,"line":"down)");
    }
    {
        ConsoleClient leaving;
        ASSERT_TRUE(leaving.connect(socketPath()));
        leaving.send(R"({"type":"command","id":1,"line":"download 1 0"})"
                     "\n");
    }
    EXPECT_TRUE(server.waitForLine(u"^download: PDA 1 菜品类别表 sent 1/1$"_s).hasMatch());
    EXPECT_EQ(textsOf(client.command(13, u"downloads"_s).value(u"out")),
              (QStringList{u"downloads: 1"_s, u"download: PDA 1 菜品类别表 sent 1/1"_s}));
    EXPECT_EQ(server.process().state(), QProcess::Running);
}

TEST_F(ConsoleSocketEndToEnd, AClientThatNeverReadsIsDroppedAndNobodyElseWaits) {
    // Every chunk sent shows as an activity line of its frame in hexadecimal: a few megabytes of
    // downloads make more than 8 MiB of messages.
    writeFile(u"TXT/菜品表.TXT"_s, QByteArray(1000000, 'd'));
    // Nobody reads the server's standard output here: its activity lines would fill the pipe.
    server.process().setStandardOutputFile(QProcess::nullDevice());
    start();
    const int stuck = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stuck, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::connect(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    ConsoleClient reader;
    ASSERT_TRUE(reader.connect(socketPath()));
    for (int round = 1; round <= 2; ++round) {
        const qsizetype roundStart = reader.messages.size();
        EXPECT_TRUE(reader.command(round * 2, u"download 1,2 1"_s).value(u"ok").toBool());
        EXPECT_TRUE(reader.command(round * 2 + 1, u"broadcast 1"_s).value(u"ok").toBool());
        for (const QString& row : {u"PDA 1"_s, u"PDA 2"_s, u"广播"_s}) {
            const QJsonObject sent = reader.waitFor(
                [&row](const QJsonObject& message) {
                    return message.value(u"type") == u"cell"_s && message.value(u"row") == row &&
                           message.value(u"state") == u"sent"_s;
                },
                60000, roundStart);
            EXPECT_FALSE(sent.isEmpty()) << row.toStdString();
        }
    }
    const QStringList errors = relvano::testing::readLogEntries(folder.filePath(u"Log/Error"_s));
    ASSERT_EQ(errors.filter(u"ConsoleSession.Drop|"_s).size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.filter(u"ConsoleSession.Drop|"_s)[0].contains(u"8 MiB"_s));

    // The stuck client finds what the system had taken for it, then the end of the connection.
    qint64 received = 0;
    char buffer[65536];
    ssize_t count;
    while ((count = ::read(stuck, buffer, sizeof buffer)) > 0)
        received += count;
    EXPECT_EQ(count, 0);
    EXPECT_LT(received, 8 * 1024 * 1024);
    ::close(stuck);
    EXPECT_TRUE(reader.command(9, u"downloads"_s).value(u"ok").toBool());
}

TEST_F(ConsoleSocketEndToEnd, CommandExitsZeroOneOrTwoAndAKilledServersSocketIsReplaced) {
    const Outcome none = runCommand(u"devices"_s);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err, u"relvano: no server runs on "_s + QDir(folder.path()).absolutePath() + u'\n');

    start();
    const Outcome devices = runCommand(u"devices"_s);
    EXPECT_EQ(devices.exitCode, 0) << devices.err.toStdString();
    EXPECT_TRUE(devices.out.startsWith(u"devices: 2\ndevice: PDA1\t"_s)) << devices.out.toStdString();
    EXPECT_TRUE(devices.err.isEmpty());
    const Outcome refused = runCommand(u"download 99 0"_s);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(refused.err, u"download: PDA 99 is not in the PDA tree\n"_s);

    // A server killed outright leaves its socket behind: nobody answers there, and the next server
    // replaces it.
    ::kill(pid_t(server.process().processId()), SIGKILL);
    server.process().waitForFinished(Timeout);
    ASSERT_TRUE(QFileInfo::exists(socketPath()));
    EXPECT_EQ(runCommand(u"devices"_s).exitCode, 2);
    Child next{u"relvano (next)"_s};
    startServer(next, {});
    ASSERT_TRUE(next.waitForLine(u"^status: "_s).hasMatch()) << next.transcript().toStdString();
    Outcome again;
    for (int attempt = 0; attempt < 50 && again.exitCode != 0; ++attempt) {
        again = runCommand(u"downloads"_s);
        if (again.exitCode != 0)
            QThread::msleep(100);
    }
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString() << next.transcript().toStdString();
    EXPECT_EQ(again.out, u"downloads: 0\n"_s);

    // A server that shuts down in order takes its socket with it.
    next.stop();
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
}

} // namespace
