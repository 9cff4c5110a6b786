#include "HostChannel.h"

#include "DecimalText.h"
#include "RequestText.h"
#include "foundation/Foundation.h"
#include "foundation/Gbk.h"
#include "foundation/OperatorPort.h"
#include "foundation/Settings.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>

#include <limits>

namespace relvano::host {

namespace {

constexpr char16_t IntroductionFailedText[] = u"发送句柄错误！";
constexpr char16_t NotifyFailedText[] = u"发送句柄消息失败！";

// A port setting: a decimal number that must name a port.
std::variant<quint16, HostFailure> readPort(QStringView text, QStringView what, qint64 minimum, qint64 maximum) {
    const auto number = readDecimal(text, minimum, maximum, what);
    if (const auto* failure = std::get_if<HostFailure>(&number))
        return *failure;
    const qint64 value = std::get<qint64>(number);
    if (value < 0 || value > std::numeric_limits<quint16>::max())
        return HostFailure{FailureInvalidPropertyValue,
                           u"Invalid property value: " + what + u" " + QString::number(value) + u" is no port"};
    return static_cast<quint16>(value);
}

std::optional<QHostAddress> resolveListenAddress(const QString& host) {
    if (host.isEmpty())
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (address.setAddress(host))
        return address;
    const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses.first();
}

} // namespace

HostChannel::HostChannel(foundation::Foundation& foundation, const foundation::Modes& modes,
                         HostRequestHandler& handler, QObject* parent)
    : QObject(parent)
    , m_foundation(foundation)
    , m_modes(modes)
    , m_gate(handler)
    , m_window(foundation.folder.root())
    , m_hook(m_window, foundation.reporter, m_gate)
    , m_tcp(foundation.reporter)
    , m_udp()
    , m_journal(foundation)
    , m_ownHandle(static_cast<qint32>(QCoreApplication::applicationPid())) {
    connect(&m_tcp, &TcpHostChannel::dataArrived, this, &HostChannel::tcpServer_DataArrival);
    connect(&m_udp, &UdpHostChannel::dataArrived, this, &HostChannel::udpServer_DataArrival);
    // A host that connects hears what waits before anything newer.
    connect(&m_tcp, &TcpHostChannel::hostConnected, this, [this] { (void)replay(); });
    m_retryTimer.setInterval(RetryMilliseconds);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { (void)replay(); });
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setInterval(ReplayPaceMilliseconds);
    connect(&m_paceTimer, &QTimer::timeout, this, [this] { (void)replayNow(); });
}

HostChannel::~HostChannel() {
    takeDown();
}

std::optional<HostFailure> HostChannel::setUp(const QString& hostHandle) {
    std::optional<HostFailure> failure;
    if (m_modes.notifyByMessages())
        failure = setUpMessages(hostHandle);
    else if (m_modes.notifyBySocket() && m_modes.tcp())
        failure = setUpTcp();
    else if (m_modes.notifyBySocket() && m_modes.udp())
        failure = setUpUdp();
    if (failure)
        return failure;
    m_journal.load(NotifyJournal::readLimit(m_foundation));
    // What an earlier run left goes out on any channel, UDP included; without one it waits.
    const bool hasChannel = journals() || (m_modes.notifyBySocket() && m_modes.udp());
    if (!m_journal.isEmpty() && hasChannel) {
        (void)replay();
        m_retryTimer.start();
    }
    return std::nullopt;
}

std::optional<HostFailure> HostChannel::setUpMessages(const QString& hostHandle) {
    const auto handle = readDecimal(hostHandle, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                                    u"the command line");
    if (const auto* failure = std::get_if<HostFailure>(&handle))
        return *failure;
    m_hostHwnd = static_cast<qint32>(std::get<qint64>(handle));

    // The window is bound before it is introduced, so that the host can answer at once. A failed
    // hook is reported by Hook itself; start-up goes on.
    m_hook.Hook(m_ownHandle);
    const bool introduced = m_window.post(m_hostHwnd, WindowMessage{HostMessage, 1, static_cast<quint32>(m_ownHandle)});
    if (!introduced) {
        m_foundation.log.WriteEventLog(u"frmMain.Form_Load", IntroductionFailedText);
        m_foundation.console.showMessage(QString::fromUtf16(foundation::ApplicationTitle),
                                         QString::fromUtf16(IntroductionFailedText),
                                         foundation::MessageIcon::Information, foundation::MessageButtons::Ok);
    }
    return std::nullopt;
}

std::optional<HostFailure> HostChannel::setUpTcp() {
    const QString portText = m_foundation.profile.GetFromINI(foundation::MainSetFile, u"TCP", u"LocalPort");
    const auto port =
        readPort(portText, u"[TCP] LocalPort", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (const auto* failure = std::get_if<HostFailure>(&port))
        return *failure;
    const QString host = m_foundation.profile.GetFromINI(foundation::MainSetFile, u"TCP", u"LocalHost");
    const std::optional<QHostAddress> address = resolveListenAddress(host);
    if (!address)
        return HostFailure{QAbstractSocket::HostNotFoundError,
                           u"[TCP] LocalHost \"" + host + u"\" has no address to listen on"};
    return m_tcp.listen(*address, std::get<quint16>(port));
}

std::optional<HostFailure> HostChannel::setUpUdp() {
    const foundation::Profile& profile = m_foundation.profile;
    const QString remoteHost = profile.GetFromINI(foundation::MainSetFile, u"UDP", u"RemoteHost");
    const auto remotePort =
        readPort(profile.GetFromINI(foundation::MainSetFile, u"UDP", u"RemotePort"), u"[UDP] RemotePort",
                 std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (const auto* failure = std::get_if<HostFailure>(&remotePort))
        return *failure;
    // BindPort is a 16-bit signed number: 32768 and above do not convert at all.
    const auto bindPort = readPort(profile.GetFromINI(foundation::MainSetFile, u"UDP", u"BindPort"), u"[UDP] BindPort",
                                   std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    if (const auto* failure = std::get_if<HostFailure>(&bindPort))
        return *failure;
    return m_udp.bind(remoteHost, std::get<quint16>(remotePort), std::get<quint16>(bindPort));
}

void HostChannel::takeDown() {
    ++m_takeDowns;
    m_retryTimer.stop();
    m_paceTimer.stop();
    m_journal.flush();
    m_hook.UnHook();
    m_tcp.close();
    m_udp.close();
}

bool HostChannel::tcpMode() const {
    return m_modes.notifyBySocket() && m_modes.tcp();
}

bool HostChannel::journals() const {
    return m_modes.notifyByMessages() || tcpMode();
}

bool HostChannel::SendNotify(qint32 p_iPDAID, qint16 p_MSG_SN, const QString& p_strFileName) {
    const Notification notification{p_iPDAID, p_MSG_SN, p_strFileName};
    // A failed post of a window message still counts as sent; a failed socket send does not.
    const bool failureResult = !m_modes.notifyBySocket();
    if (journals() && !m_journal.isEmpty()) {
        // Older notifications wait: this one goes behind them, and they are tried now.
        m_journal.append(notification);
        if (const auto failure = replay()) {
            reportFailure(notification, *failure);
            return failureResult;
        }
        return true;
    }
    const auto failure = attempt(notification);
    if (!failure)
        return true;
    reportFailure(notification, *failure);
    if (journals()) {
        m_journal.append(notification);
        m_retryTimer.start();
    }
    return failureResult;
}

std::optional<HostFailure> HostChannel::attempt(const Notification& notification) {
    if (m_modes.notifyByMessages()) {
        if (m_window.post(m_hostHwnd, WindowMessage{HostMessage, 0, static_cast<quint32>(notification.pdaNumber)}))
            return std::nullopt;
        return HostFailure{0, QString::fromUtf16(NotifyFailedText)};
    }
    if (!m_modes.notifyBySocket())
        return std::nullopt;
    const QByteArray text =
        foundation::toGbk(notificationText(notification.pdaNumber, notification.serialNumber, notification.fileName));
    if (m_modes.tcp())
        return m_tcp.send(text);
    if (m_modes.udp())
        return m_udp.send(text);
    return std::nullopt;
}

void HostChannel::reportFailure(const Notification& notification, const HostFailure& failure) {
    if (m_modes.notifyByMessages()) {
        m_foundation.console.setStatusText(1, QString::fromUtf16(NotifyFailedText));
        m_foundation.log.WriteEventLog(
            u"frmMain.SendNotify", QString(NotifyFailedText + (u"PDA:" + QString::number(notification.pdaNumber))));
        return;
    }
    m_foundation.reporter.ReportError(u"frmMain.SendNotify", failure.number, failure.description,
                                      foundation::ReportLogOnly);
}

std::optional<HostFailure> HostChannel::replay() {
    // Delivery under way waits for its pause, unless the TCP host has gone meanwhile.
    if (m_paceTimer.isActive() && (!tcpMode() || m_tcp.hasConnection()))
        return std::nullopt;
    return replayNow();
}

std::optional<HostFailure> HostChannel::replayNow() {
    m_paceTimer.stop();
    if (tcpMode()) {
        // The host reads the notifications one arrival at a time and nothing separates them: the
        // next one goes only after the last has left and a pause has passed.
        if (!m_journal.isEmpty() && m_tcp.hasConnection() && m_tcp.unsentBytes() > 0) {
            m_paceTimer.start();
            return std::nullopt;
        }
        if (!m_journal.isEmpty()) {
            if (auto failure = attempt(m_journal.oldest()))
                return failure;
            m_journal.removeOldest();
        }
        if (!m_journal.isEmpty())
            m_paceTimer.start();
    }
    // Datagrams arrive one by one: the journal goes out in a row while the host takes them. When
    // the host's queue is full, the rest follows after a pause.
    bool delivered = false;
    while (!tcpMode() && !m_journal.isEmpty()) {
        if (auto failure = attempt(m_journal.oldest())) {
            if (delivered)
                m_paceTimer.start();
            return failure;
        }
        m_journal.removeOldest();
        delivered = true;
    }
    if (m_journal.isEmpty())
        m_retryTimer.stop();
    return std::nullopt;
}

void HostChannel::tcpServer_DataArrival(const QByteArray& bytes) {
    serveRequests(u"frmMain.tcpServer_DataArrival", bytes);
}

void HostChannel::udpServer_DataArrival(const QByteArray& bytes) {
    serveRequests(u"frmMain.udpServer_DataArrival", bytes);
}

void HostChannel::serveRequests(QStringView module, const QByteArray& bytes) {
    const QPointer<HostChannel> self(this);
    const quint64 takeDowns = m_takeDowns;
    for (const ParsedRequest& parsed : parseRequestText(foundation::fromGbk(bytes))) {
        // A request may close the server, and serving one lets other events run: once the
        // channel is down or closing, the rest of the text is not served.
        if (!self || m_takeDowns != takeDowns || m_gate.isClosed())
            return;
        if (const auto* failure = std::get_if<HostFailure>(&parsed)) {
            m_foundation.reporter.ReportError(module, failure->number, failure->description,
                                              foundation::ReportBoxAndLog);
            continue;
        }
        const HostRequest& request = std::get<HostRequest>(parsed);
        if (request.isClose()) {
            m_gate.closeServer();
            return;
        }
        m_gate.CD_PDA_TXT_REQ(request.pdaNumber, request.serialNumber);
    }
}

} // namespace relvano::host
