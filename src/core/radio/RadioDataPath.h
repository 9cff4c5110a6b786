// The radio data path of one server: frames from the PDAs come in, are dispatched to the upload
// and delivery handlers, and replies and files go back out through the radio control.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <memory>

namespace relvano::foundation {
class Foundation;
struct Modes;
} // namespace relvano::foundation

namespace relvano::devices {
class DeviceHealth;
class DeviceStore;
class DeviceViews;
} // namespace relvano::devices

namespace relvano::host {
class HostNotifier;
} // namespace relvano::host

namespace relvano::radio {

class DownloadObserver;
class RadioControl;
class FrameIntake;
class SendPath;
class UploadHandler;
class DeliveryHandler;
class ReplyTracker;

// The radio data path of one server: intake and dispatch, uploads, delivery, send path.
// All references must outlive it. Operations never throw; failures are reported and logged.
class RadioDataPath {
public:
    RadioDataPath(foundation::Foundation& foundation, const foundation::Modes& modes, RadioControl& control,
                  devices::DeviceStore& store, devices::DeviceViews& views, host::HostNotifier& notifier);
    ~RadioDataPath();
    RadioDataPath(const RadioDataPath&) = delete;
    RadioDataPath& operator=(const RadioDataPath&) = delete;

    // The user-data event of the radio control: a frame from a device.
    void Mestrel1_COMMDATAUSEREVENT(const QByteArray& bytes, qint32 count, qint32 sourceAddress, qint32 sequenceNumber);
    // The send-status event of the radio control: shown on status panel 1; a reply's status 2
    // counts it as delivered.
    void Mestrel1_COMMDATASENDDATANOBLOCKNOTIFY(qint32 queueId, qint32 status, qint32 milliseconds,
                                                qint32 lengthInBytes);
    // Dispatches one frame given as hex text; false when it is too short, unknown or fails.
    bool ConversionFromCOMM(const QString& p_strMSG);
    // Delivers the reply file TXT\<pdaNumber>.TXT to the PDA.
    void CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber);
    // Sends a frame given as hex text to a network address; false when refused or not queued.
    bool SendMessage(qint32 p_NWK_ADD, QStringView p_strMSG);
    // Sends a file to a PDA (0xFFFF: to all) in download frames; false on any failure.
    bool SendFile(qint16 PDA_ID, const QString& strFilePath, qint16 iMode);

    // Who follows SendFile's downloads chunk by chunk; null: nobody. It must outlive the data path.
    void setDownloadObserver(DownloadObserver* observer);
    // The book that hears of every frame's source address, every upload stored and every reply
    // delivered; null: no health tracking. It must outlive the data path.
    void setDeviceHealth(devices::DeviceHealth* health);
    // The coordinator link broke: replies waiting for their send status will not get one.
    void linkLost();
    // The frames of one read of the link come between these two: uploads among them are flushed
    // to the disk together at the end.
    void framesBegin();
    void framesEnd();

private:
    std::unique_ptr<SendPath> m_sendPath;
    std::unique_ptr<FrameIntake> m_intake;
    std::unique_ptr<UploadHandler> m_upload;
    std::unique_ptr<DeliveryHandler> m_delivery;
    std::unique_ptr<ReplyTracker> m_replies;
};

} // namespace relvano::radio
