#include "Server.h"

#include "console/Console.h"
#include "console/DeviceHealthKeeper.h"
#include "devices/DeviceHealthSettings.h"
#include "devices/DeviceStore.h"
#include "devices/DeviceViews.h"
#include "export/ExportRun.h"
#include "foundation/LogRetention.h"
#include "host/HostChannel.h"
#include "radio/RadioDataPath.h"
#include "radio/Registration.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QScopedValueRollback>

namespace relvano::console {

namespace {

constexpr char16_t LoadModule[] = u"frmMain.Form_Load";
constexpr char16_t UnloadModule[] = u"frmMain.Form_Unload";
constexpr char16_t LoadIconModule[] = u"frmMain.LoadICO";

// Error numbers of the icon loader, in the numbering the operator's reports have always used.
constexpr qint32 FileAccessError = 75;
constexpr qint32 InvalidPicture = 481;

} // namespace

Server::Server(foundation::AppFolder folder, const foundation::Clock& clock, Console& console,
               foundation::EventPump pump, const RadioFactory& makeRadio, QObject* parent)
    : QObject(parent)
    , m_console(console)
    , m_foundation(std::move(folder), clock, console, std::move(pump))
    , m_downloadConsole(m_foundation,
                        [this](qint16 pdaId, const QString& filePath, qint16 mode) { sendFile(pdaId, filePath, mode); })
    , m_downloads(console)
    , m_menuUpdater(m_foundation, m_downloadConsole)
    , m_exportRunner([this](foundation::Foundation& foundation) {
        return exports::ExportRun(foundation, &m_console).Create_TXT();
    }) {
    if (makeRadio)
        m_radio = makeRadio(m_foundation);
    if (m_radio)
        m_radio->setEventHandler(this);
    // A broadcast counts for no PDA: only what one PDA was sent on its own is known to be there.
    m_downloads.setSentHandler([this](const DownloadCell& cell, const QByteArray& sha256) {
        if (cell.mode != 0)
            m_menuUpdater.tableReceived(cell.pdaId, cell.table, sha256);
    });
}

Server::~Server() {
    if (m_radio)
        m_radio->setEventHandler(nullptr);
}

void Server::makeSubsystems() {
    // The modes are read once and kept for the run: every subsystem holds a reference to them.
    m_store = devices::makeDeviceStore(m_modes, m_foundation);
    m_views = std::make_unique<devices::DeviceViews>(m_foundation, *m_store, m_modes, m_console);
    m_host = std::make_unique<host::HostChannel>(m_foundation, m_modes, static_cast<host::HostRequestHandler&>(*this));
    m_host->setWaitingObserver([this](qsizetype waiting) { m_console.showWaitingNotifications(waiting); });
    m_registration = std::make_unique<radio::RegistrationHandler>(m_foundation, m_modes, *m_store, *m_views);
    if (m_radio)
        m_dataPath = std::make_unique<radio::RadioDataPath>(m_foundation, m_modes, *m_radio, *m_store, *m_views,
                                                            static_cast<host::HostNotifier&>(*m_host));
    if (m_dataPath)
        m_dataPath->setDownloadObserver(&m_downloads);
}

void Server::startDeviceHealth() {
    // The history comes back before the device list is first shown; a missing or damaged health
    // file starts an empty one and never stops start-up.
    const devices::DeviceHealthSettings settings = devices::DeviceHealthSettings::read(m_foundation);
    m_healthKeeper = std::make_unique<DeviceHealthKeeper>(m_foundation, *m_views);
    m_healthKeeper->start(settings);
    devices::DeviceHealth* health = m_healthKeeper->health();
    m_views->setHealth(health, settings.staleMinutes);
    m_registration->setDeviceHealth(health);
    if (m_dataPath)
        m_dataPath->setDeviceHealth(health);
}

void Server::showDeviceHealth() {
    if (m_healthKeeper && m_healthKeeper->health())
        m_healthKeeper->showNow();
}

void Server::Form_Load(const QString& hostHandle) {
    if (m_loaded)
        return;
    m_loaded = true;

    // 1. The three modes, kept for the whole run.
    m_modes = foundation::Modes::read(m_foundation.profile);
    makeSubsystems();

    // 2. The log folder; without it the logs drop their entries, which is no reason to stop.
    (void)m_foundation.log.MakeLogFolder();
    m_foundation.log.setKeepDays(foundation::readLogKeepDays(m_foundation.profile));
    startDeviceHealth();
    m_menuUpdater.load();

    // 3. and 4. Loading the icons lets waiting events through: the server may be closed there.
    LoadICO();
    ShowMSHFGTitle();
    if (m_unloaded)
        return;

    // 5. The device database: without it the server does not start.
    if (m_modes.storeInDatabase() && !m_store->Open_Access_DB()) {
        const QString text = QStringLiteral("打开MDB数据库错误！");
        m_foundation.log.WriteEventLog(LoadModule, text);
        m_foundation.console.showMessage(QString::fromUtf16(foundation::ApplicationTitle), text,
                                         foundation::MessageIcon::None, foundation::MessageButtons::Ok);
        return;
    }

    // 6. and 7.
    m_views->get_tvDevice();
    m_views->get_tvPDA();
    if (m_unloaded)
        return;

    // 8. The host channel; a failure here (a handle or port that cannot be used) ends start-up.
    if (const auto failure = m_host->setUp(hostHandle)) {
        m_foundation.reporter.ReportError(LoadModule, failure->number, failure->description,
                                          foundation::ReportBoxAndLog);
        return;
    }
    if (m_unloaded)
        return; // closed while a message box of the channel step was open

    // 9. and 10. A missing image leaves its picture empty and never stops start-up.
    m_console.applyWindowImages();
    for (int panel = 1; panel <= 3; ++panel)
        m_foundation.console.setStatusText(panel, QString());

    // 11.
    startRadio();
}

void Server::startRadio() {
    const qint32 result = m_radio ? m_radio->initialise() : radio::RadioLibraryMissing;
    if (m_unloaded)
        return; // closed while the link waited for the coordinator's answer
    QString failureText;
    switch (result) {
    case radio::RadioInitialised:
        m_foundation.console.setStatusText(1, QStringLiteral("设备初始化成功！"));
        break;
    case radio::RadioInitFailed:
        failureText = QStringLiteral("设备初始化失败！");
        break;
    case radio::RadioLibraryMissing:
        failureText = QStringLiteral("无法加载Corvad.dll！");
        break;
    default:
        break;
    }
    if (!failureText.isEmpty()) {
        m_foundation.console.setStatusText(1, failureText);
        m_foundation.log.WriteEventLog(LoadModule, failureText);
    }
    m_foundation.log.WriteEventLog(LoadModule, u"启动 Relvano");
}

void Server::Form_Unload() {
    if (m_unloaded)
        return;
    m_unloaded = true;

    if (m_healthKeeper)
        m_healthKeeper->stop();
    m_menuUpdater.saveIfPending();
    m_foundation.log.WriteEventLog(UnloadModule, u"停止 Relvano");
    if (m_store && m_modes.storeInDatabase())
        (void)m_store->Close_Access_DB();
    if (m_radio)
        m_radio->close();
    if (m_host)
        m_host->takeDown();
}

void Server::LoadICO() {
    // Waiting events go through before the icons are read, as the window lets them.
    m_foundation.pump.processEvents();

    QList<QString> paths(ImageCount);
    for (int number = 1; number <= ImageCount; ++number) {
        const QString path = m_foundation.folder.path(QString(u"\\PIC\\" + QString::number(number) + u".ICO"));
        if (!QFileInfo::exists(path))
            continue; // stays empty; the images after it keep their numbers
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_console.setImages(paths);
            m_foundation.reporter.ReportError(LoadIconModule, FileAccessError,
                                              QString(file.errorString() + u": " + path), foundation::ReportBoxAndLog);
            return;
        }
        // An icon file starts with a zero word and the resource type 1.
        const QByteArray header = file.read(4);
        if (header != QByteArray::fromRawData("\0\0\1\0", 4)) {
            m_console.setImages(paths);
            m_foundation.reporter.ReportError(LoadIconModule, InvalidPicture, QString(u"Invalid picture: " + path),
                                              foundation::ReportBoxAndLog);
            return;
        }
        paths[number - 1] = path;
    }
    m_console.setImages(paths);
}

void Server::ShowMSHFGTitle() {}

void Server::cmd_Generate() {
    const foundation::MessageAnswer answer =
        m_foundation.console.showMessage(QString::fromUtf16(GenerateTitle), QString::fromUtf16(GenerateQuestion),
                                         foundation::MessageIcon::Information, foundation::MessageButtons::YesNo);
    if (answer == foundation::MessageAnswer::Yes)
        (void)runExport();
}

bool Server::runExport() {
    if (!m_exportRunner)
        return false;
    // A window's button may start a run inside another one's waiting events.
    const QScopedValueRollback exporting(m_exporting, true);
    return m_exportRunner(m_foundation);
}

MenuUpdater::Counts Server::updateMenu(const QList<qint16>& pdaNumbers, const MenuUpdater::Told& told) {
    return m_menuUpdater.update(pdaNumbers, told);
}

void Server::setExportRunner(ExportRunner runner) {
    m_exportRunner = std::move(runner);
}

void Server::sendFile(qint16 pdaId, const QString& filePath, qint16 mode) {
    // The console ignores SendFile's result; SendFile reports its own failures.
    if (m_dataPath)
        (void)m_dataPath->SendFile(pdaId, filePath, mode);
}

void Server::COMMDATAREGEVENT(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress, qint32& result) {
    if (m_registration)
        m_registration->Mestrel1_COMMDATAREGEVENT(deviceType, deviceNumber, networkAddress, result);
}

void Server::COMMDATACDONLINE(quint8 channel, qint32 panId) {
    if (m_registration)
        m_registration->Mestrel1_COMMDATACDONLINE(channel, panId);
}

void Server::COMMDATAUSEREVENT(const QByteArray& bytes, qint32 count, qint32 sourceAddress, qint32 sequenceNumber) {
    if (m_dataPath)
        m_dataPath->Mestrel1_COMMDATAUSEREVENT(bytes, count, sourceAddress, sequenceNumber);
}

void Server::COMMDATASENDDATANOBLOCKNOTIFY(qint32 queueId, qint32 status, qint32 milliseconds, qint32 lengthInBytes) {
    if (m_dataPath)
        m_dataPath->Mestrel1_COMMDATASENDDATANOBLOCKNOTIFY(queueId, status, milliseconds, lengthInBytes);
    m_downloads.statusReported(queueId, status);
}

void Server::eventsBegin() {
    if (m_dataPath)
        m_dataPath->framesBegin();
}

void Server::eventsEnd() {
    if (m_dataPath)
        m_dataPath->framesEnd();
}

void Server::linkLost() {
    m_downloads.linkLost();
    if (m_dataPath)
        m_dataPath->linkLost();
}

void Server::resendFailed(const std::function<bool(const DownloadCell&)>& rowFilter) {
    m_downloadConsole.resend(m_downloads.failedCells(rowFilter));
}

void Server::CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber) {
    if (m_dataPath && !m_unloaded)
        m_dataPath->CD_PDA_TXT_REQ(pdaNumber, serialNumber);
}

void Server::closeServer() {
    // Queued: the host channel is inside its own handler now and is taken down by Form_Unload.
    QMetaObject::invokeMethod(this, &Server::closeRequested, Qt::QueuedConnection);
}

} // namespace relvano::console
