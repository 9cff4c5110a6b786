#include "HostSim.h"

#include "foundation/Gbk.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUdpSocket>

namespace relvano::hostsim {

namespace {

constexpr int RetryIntervalMs = 200;

QString replyFileName(qint64 pdaNumber) {
    return QStringLiteral("R%1.TXT").arg(pdaNumber, 3, 10, QLatin1Char('0'));
}

// "\n" and "\r" in a typed text stand for line breaks, "\\" for a backslash.
QString unescape(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'n' || next == u'r' || next == u'\\') {
                result += next == u'n' ? u'\n' : next == u'r' ? u'\r' : u'\\';
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

QString shown(const QString& text) {
    QString result = text;
    result.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return result;
}

} // namespace

HostSim::HostSim(HostSimOptions options, std::function<void(const QString&)> print, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_print(std::move(print))
    , m_serverHandle(m_options.serverHandle)
    , m_serverPort(m_options.serverPort) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &HostSim::connectToServer);
}

HostSim::~HostSim() = default;

void HostSim::say(const QString& line) {
    m_print(line);
}

void HostSim::status(const QString& line) {
    if (!m_options.quiet)
        m_print(line);
}

bool HostSim::start() {
    switch (m_options.mode) {
    case HostSimMode::Messages: {
        m_window = new host::WindowMessages(m_options.appDir, this);
        if (const auto failure = m_window->bind(m_options.handle)) {
            say(QStringLiteral("error: cannot bind ") + host::windowSocketPath(m_options.appDir, m_options.handle) +
                QStringLiteral(": ") + failure->description);
            return false;
        }
        connect(m_window, &host::WindowMessages::messageReceived, this, &HostSim::onWindowMessage);
        status(QStringLiteral("ready handle ") + QString::number(m_options.handle));
        return true;
    }
    case HostSimMode::Tcp:
        m_tcp = new QTcpSocket(this);
        connect(m_tcp, &QTcpSocket::connected, this, [this] { status(QStringLiteral("connected")); });
        connect(m_tcp, &QTcpSocket::readyRead, this, &HostSim::readTcp);
        connect(m_tcp, &QTcpSocket::disconnected, this, [this] {
            status(QStringLiteral("disconnected"));
            m_retry.start();
        });
        connect(m_tcp, &QTcpSocket::errorOccurred, this, [this] {
            // Connecting failed (no listener yet, or the server already serves another host).
            if (m_tcp->state() == QAbstractSocket::UnconnectedState && !m_retry.isActive())
                m_retry.start();
        });
        connectToServer();
        return true;
    case HostSimMode::Udp:
        m_udp = new QUdpSocket(this);
        if (!m_udp->bind(QHostAddress::Any, m_options.bindPort)) {
            say(QStringLiteral("error: cannot bind port ") + QString::number(m_options.bindPort) +
                QStringLiteral(": ") + m_udp->errorString());
            return false;
        }
        if (!m_serverAddress.setAddress(m_options.host)) {
            say(QStringLiteral("error: --host needs an address: ") + m_options.host);
            return false;
        }
        connect(m_udp, &QUdpSocket::readyRead, this, &HostSim::readUdp);
        status(QStringLiteral("bound port ") + QString::number(m_udp->localPort()));
        return true;
    }
    return false;
}

void HostSim::connectToServer() {
    if (m_tcp->state() != QAbstractSocket::UnconnectedState)
        return;
    m_tcp->connectToHost(m_options.host, m_options.port);
}

void HostSim::onWindowMessage(quint32 message, quint32 wParam, quint32 lParam) {
    if (message == host::HostMessage && wParam == 1) {
        m_serverHandle = static_cast<qint32>(lParam);
        say(QStringLiteral("server handle ") + QString::number(m_serverHandle));
        return;
    }
    if (message == host::HostMessage && wParam == 0) {
        const qint32 pdaNumber = static_cast<qint32>(lParam);
        say(QStringLiteral("notify PDA ") + QString::number(pdaNumber));
        if (m_options.autoReply)
            answer(pdaNumber, 0, QString());
        return;
    }
    say(QStringLiteral("message %1 wParam %2 lParam %3").arg(message).arg(wParam).arg(lParam));
}

void HostSim::onNotificationText(const QByteArray& bytes) {
    const QString text = foundation::fromGbk(bytes);
    // The file name is everything after the second '|': the server does not escape it.
    const qsizetype first = text.indexOf(u'|');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u'|', first + 1);
    bool pdaOk = false;
    bool serialOk = false;
    const qint64 pdaNumber = second < 0 ? 0 : text.left(first).toLongLong(&pdaOk);
    const qint64 serialNumber = second < 0 ? 0 : text.mid(first + 1, second - first - 1).toLongLong(&serialOk);
    if (!pdaOk || !serialOk) {
        say(QStringLiteral("notify text ") + shown(text));
        return;
    }
    const QString fileName = text.mid(second + 1);
    say(QStringLiteral("notify PDA %1 serial %2 file %3").arg(pdaNumber).arg(serialNumber).arg(shown(fileName)));
    if (m_options.autoReply)
        answer(pdaNumber, serialNumber, fileName);
}

void HostSim::readTcp() {
    const QByteArray bytes = m_tcp->readAll();
    if (bytes.isEmpty())
        return;
    // Nothing separates two notifications on the connection: a read that holds several, back to
    // back, is cut after each ".TXT" that another "PDA|SERIAL|" follows.
    static const QRegularExpression boundary(QStringLiteral("(?<=\\.TXT)(?=-?\\d+\\|-?\\d+\\|)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString text = foundation::fromGbk(bytes);
    qsizetype start = 0;
    for (const QRegularExpressionMatch& match : boundary.globalMatch(text)) {
        onNotificationText(foundation::toGbk(text.mid(start, match.capturedStart() - start)));
        start = match.capturedStart();
    }
    onNotificationText(foundation::toGbk(text.mid(start)));
}

void HostSim::readUdp() {
    while (m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram();
        if (!datagram.isValid())
            return;
        // Without --server-port, requests go where the notifications come from: the server sends
        // them from its BindPort.
        if (m_options.serverPort == 0) {
            m_serverAddress = datagram.senderAddress();
            m_serverPort = static_cast<quint16>(datagram.senderPort());
        }
        onNotificationText(datagram.data());
    }
}

void HostSim::answer(qint64 pdaNumber, qint64 serialNumber, const QString& fileName) {
    if (pdaNumber < 0 || pdaNumber > 32767) {
        say(QStringLiteral("reply skipped: PDA ") + QString::number(pdaNumber));
        return;
    }
    const QString name = replyFileName(pdaNumber);
    QDir(m_options.appDir).mkpath(QStringLiteral("TXT"));
    QFile file(QDir(m_options.appDir).filePath(QStringLiteral("TXT/") + name));
    const QByteArray content = foundation::toGbk(m_options.replyText);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        say(QStringLiteral("reply ") + name + QStringLiteral(" failed: ") + file.errorString());
        return;
    }
    file.close();
    const bool sent = m_options.mode == HostSimMode::Messages
                          ? postToServer(host::HostMessage, 0, static_cast<quint32>(pdaNumber))
                          : sendText(QStringLiteral("%1|%2|%3").arg(pdaNumber).arg(serialNumber).arg(fileName));
    say(QStringLiteral("reply ") + name + (sent ? QStringLiteral(" sent") : QStringLiteral(" failed")));
}

bool HostSim::sendText(const QString& text) {
    const QByteArray bytes = foundation::toGbk(text);
    if (m_tcp) {
        if (m_tcp->state() != QAbstractSocket::ConnectedState)
            return false;
        const bool written = m_tcp->write(bytes) == bytes.size();
        m_tcp->flush();
        return written;
    }
    if (m_udp) {
        if (m_serverPort == 0)
            return false;
        return m_udp->writeDatagram(bytes, m_serverAddress, m_serverPort) == bytes.size();
    }
    return false;
}

bool HostSim::postToServer(quint32 message, quint32 wParam, quint32 lParam) {
    return m_window && m_window->post(m_serverHandle, host::WindowMessage{message, wParam, lParam});
}

void HostSim::executeCommand(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    const qsizetype space = trimmed.indexOf(u' ');
    const QString command = trimmed.left(space < 0 ? trimmed.size() : space);
    const QString rest = space < 0 ? QString() : trimmed.mid(space + 1);
    const QStringList words = rest.split(u' ', Qt::SkipEmptyParts);
    const bool messages = m_options.mode == HostSimMode::Messages;

    if (command == u"quit") {
        Q_EMIT quitRequested();
    } else if (command == u"request" && words.size() >= 2) {
        bool pdaOk = false;
        bool serialOk = false;
        const qint64 pdaNumber = words[0].toLongLong(&pdaOk);
        words[1].toLongLong(&serialOk);
        if (!pdaOk || !serialOk) {
            say(QStringLiteral("error: request PDA SERIAL [TEXT]"));
            return;
        }
        const QString text = words.size() > 2 ? QStringList(words.mid(2)).join(u' ') : replyFileName(pdaNumber);
        const bool sent = messages ? postToServer(host::HostMessage, 0, static_cast<quint32>(pdaNumber))
                                   : sendText(words[0] + u'|' + words[1] + u'|' + text);
        status(sent ? QStringLiteral("request sent") : QStringLiteral("request failed"));
    } else if (command == u"close") {
        const bool sent = messages ? postToServer(host::CloseMessage, 0, 0) : sendText(QStringLiteral("0|0|关闭"));
        status(sent ? QStringLiteral("close sent") : QStringLiteral("close failed"));
    } else if (command == u"send" && !messages) {
        status(sendText(unescape(rest)) ? QStringLiteral("text sent") : QStringLiteral("text failed"));
    } else if (command == u"post" && messages && words.size() == 3) {
        bool ok[3] = {false, false, false};
        const quint32 values[3] = {words[0].toUInt(&ok[0]), words[1].toUInt(&ok[1]),
                                   static_cast<quint32>(words[2].toLongLong(&ok[2]))};
        if (!ok[0] || !ok[1] || !ok[2]) {
            say(QStringLiteral("error: post MESSAGE WPARAM LPARAM"));
            return;
        }
        status(postToServer(values[0], values[1], values[2]) ? QStringLiteral("post sent")
                                                             : QStringLiteral("post failed"));
    } else {
        say(QStringLiteral("error: unknown command: ") + trimmed);
    }
}

} // namespace relvano::hostsim
