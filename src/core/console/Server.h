// The server as a whole, in the part of the main window: owns every subsystem, runs the start-up
// and shut-down sequences, receives the radio events and the host's requests, and carries out
// the operator's buttons. The Qt window and the headless console both drive this one object.
#pragma once

#include "console/DownloadConsole.h"
#include "console/DownloadTracker.h"
#include "console/MenuUpdater.h"
#include "foundation/AppFolder.h"
#include "foundation/EventPump.h"
#include "foundation/Foundation.h"
#include "foundation/Settings.h"
#include "host/HostInterfaces.h"
#include "radio/RadioControl.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace relvano::devices {
class DeviceStore;
class DeviceViews;
} // namespace relvano::devices

namespace relvano::host {
class HostChannel;
}

namespace relvano::radio {
class RegistrationHandler;
class RadioDataPath;
} // namespace relvano::radio

namespace relvano::console {

class Console;
class DeviceHealthKeeper;

class Server : public QObject, public radio::RadioEvents, public host::HostRequestHandler {
    Q_OBJECT

public:
    // Builds the radio control over the server's foundation (the coordinator link, or a test's fake).
    using RadioFactory = std::function<std::unique_ptr<radio::RadioControl>(foundation::Foundation&)>;
    // One export run; true when every table was written.
    using ExportRunner = std::function<bool(foundation::Foundation&)>;

    static constexpr int ImageCount = 8;
    // The question of button "生成", also asked by a window attached to a running server.
    static constexpr char16_t GenerateTitle[] = u"提示";
    static constexpr char16_t GenerateQuestion[] = u"是否要重新生成TXT数据?";

    // The clock and the console must outlive the server.
    Server(foundation::AppFolder folder, const foundation::Clock& clock, Console& console, foundation::EventPump pump,
           const RadioFactory& makeRadio, QObject* parent = nullptr);
    ~Server() override;

    // Start-up, in its fixed order; a failing step is reported under "frmMain.Form_Load" and ends
    // the sequence. Runs once; a second call does nothing.
    void Form_Load(const QString& hostHandle);
    // Shut-down: stop event, device database, radio link, host channel. Runs once, and only after
    // Form_Load; later calls do nothing.
    void Form_Unload();

    // Loads images 1..8 from PIC/1.ICO..8.ICO and hands their paths to the console; a missing file
    // leaves its image empty. A file that exists but cannot be read as an icon is reported under
    // "frmMain.LoadICO" and ends the loading (the images after it stay empty).
    void LoadICO();
    // The result grid is laid out by the window from DownloadConsole's data; nothing to do here.
    void ShowMSHFGTitle();

    // Button "生成": asks whether to regenerate the TXT data; Yes runs the export.
    void cmd_Generate();
    // The export run itself, without the question; true when every table was written.
    bool runExport();
    void setExportRunner(ExportRunner runner);

    foundation::Foundation& foundation() { return m_foundation; }
    const foundation::Modes& modes() const { return m_modes; }
    const DownloadConsole& downloadConsole() const { return m_downloadConsole; }
    const DownloadTracker& downloads() const { return m_downloads; }
    // Sends the failed tables of the rows the filter accepts (all rows without one) again, whole.
    void resendFailed(const std::function<bool(const DownloadCell&)>& rowFilter = {});
    // Sends each PDA, in the order given, the table boxes whose data file differs from what it last
    // received whole (see MenuUpdater::update); the outcome of every table is told first.
    MenuUpdater::Counts updateMenu(const QList<qint16>& pdaNumbers, const MenuUpdater::Told& told = {});
    // Whether an export run is going on now (it lets waiting events through).
    bool isExporting() const { return m_exporting; }
    // Hands the device list its health columns as they are now (the headless "devices" command).
    void showDeviceHealth();
    bool isLoaded() const { return m_loaded; }
    bool isUnloaded() const { return m_unloaded; }

    // Radio events, forwarded to registration and the radio data path once start-up has made them.
    void COMMDATAREGEVENT(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress, qint32& result) override;
    void COMMDATACDONLINE(quint8 channel, qint32 panId) override;
    void COMMDATAUSEREVENT(const QByteArray& bytes, qint32 count, qint32 sourceAddress, qint32 sequenceNumber) override;
    void COMMDATASENDDATANOBLOCKNOTIFY(qint32 queueId, qint32 status, qint32 milliseconds,
                                       qint32 lengthInBytes) override;
    void linkLost() override;
    void eventsBegin() override;
    void eventsEnd() override;

    // Host requests.
    void CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber) override;
    // Emits closeRequested() from the event loop, after the host channel's handler has returned.
    void closeServer() override;

Q_SIGNALS:
    // The host asked the server to close; the front-end closes its window (or quits), which
    // runs Form_Unload.
    void closeRequested();

private:
    void makeSubsystems();
    void startRadio();
    void startDeviceHealth();
    void sendFile(qint16 pdaId, const QString& filePath, qint16 mode);

    Console& m_console;
    foundation::Foundation m_foundation;
    foundation::Modes m_modes;
    std::unique_ptr<radio::RadioControl> m_radio;
    std::unique_ptr<devices::DeviceStore> m_store;
    std::unique_ptr<devices::DeviceViews> m_views;
    std::unique_ptr<host::HostChannel> m_host;
    std::unique_ptr<radio::RegistrationHandler> m_registration;
    std::unique_ptr<radio::RadioDataPath> m_dataPath;
    std::unique_ptr<DeviceHealthKeeper> m_healthKeeper;
    DownloadConsole m_downloadConsole;
    DownloadTracker m_downloads;
    MenuUpdater m_menuUpdater;
    ExportRunner m_exportRunner;
    bool m_exporting = false;
    bool m_loaded = false;
    bool m_unloaded = false;
};

} // namespace relvano::console
