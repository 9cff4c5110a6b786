/*
 * Ties together the parts that carry one server's radio frames and forwards each call to the part
 * that does the work. Incoming frames go to the intake, whose table leads them to the handlers,
 * while outgoing frames and files go through the send path. Send-status events reach the send path
 * and, when health tracking is on, the reply tracker as well.
 */
#include "RadioDataPath.h"

#include "DeliveryHandler.h"
#include "FrameIntake.h"
#include "ReplyTracker.h"
#include "SendPath.h"
#include "UploadHandler.h"
#include "devices/DeviceViews.h"

namespace relvano::radio {

// The send path and the intake are built first because the handlers take references to them.
// Members are destroyed in reverse order of declaration, so both also outlast the handlers.
RadioDataPath::RadioDataPath(foundation::Foundation& foundation, const foundation::Modes& modes, RadioControl& control,
                             devices::DeviceStore& store, devices::DeviceViews& views, host::HostNotifier& notifier)
    : m_sendPath(std::make_unique<SendPath>(foundation, control, store))
    , m_intake(std::make_unique<FrameIntake>(foundation)) {
    // The two frame handlers enter themselves in the intake's table.
    m_upload = std::make_unique<UploadHandler>(
        foundation, modes, store, notifier, [&views] { views.get_tvDevice(); }, *m_intake);
    m_delivery = std::make_unique<DeliveryHandler>(foundation, store, *m_sendPath, *m_intake);
}

// Defined here because the unique_ptr members need the complete types, which the header only
// forward-declares.
RadioDataPath::~RadioDataPath() = default;

void RadioDataPath::Mestrel1_COMMDATAUSEREVENT(const QByteArray& bytes, qint32 count, qint32 sourceAddress,
                                               qint32 sequenceNumber) {
    m_intake->Mestrel1_COMMDATAUSEREVENT(bytes, count, sourceAddress, sequenceNumber);
}

void RadioDataPath::Mestrel1_COMMDATASENDDATANOBLOCKNOTIFY(qint32 queueId, qint32 status, qint32 milliseconds,
                                                           qint32 lengthInBytes) {
    m_sendPath->Mestrel1_COMMDATASENDDATANOBLOCKNOTIFY(queueId, status, milliseconds, lengthInBytes);
    if (m_replies)
        m_replies->statusReported(queueId, status);
}

bool RadioDataPath::ConversionFromCOMM(const QString& p_strMSG) {
    return m_intake->ConversionFromCOMM(p_strMSG);
}

void RadioDataPath::CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber) {
    m_delivery->CD_PDA_TXT_REQ(pdaNumber, serialNumber);
}

bool RadioDataPath::SendMessage(qint32 p_NWK_ADD, QStringView p_strMSG) {
    return m_sendPath->SendMessage(p_NWK_ADD, p_strMSG);
}

void RadioDataPath::setDownloadObserver(DownloadObserver* observer) {
    m_sendPath->setDownloadObserver(observer);
}

void RadioDataPath::setDeviceHealth(devices::DeviceHealth* health) {
    // The send path lets go of the old tracker before the assignment below destroys it. Replies
    // still waiting in that tracker go with it and are not counted.
    m_sendPath->setReplyTracker(nullptr);
    m_replies = health ? std::make_unique<ReplyTracker>(*health) : nullptr;
    m_sendPath->setReplyTracker(m_replies.get());
    m_intake->setDeviceHealth(health);
    m_upload->setDeviceHealth(health);
}

void RadioDataPath::framesBegin() {
    m_upload->beginGroup();
}

void RadioDataPath::framesEnd() {
    m_upload->endGroup();
}

void RadioDataPath::linkLost() {
    if (m_replies)
        m_replies->linkLost();
}

bool RadioDataPath::SendFile(qint16 PDA_ID, const QString& strFilePath, qint16 iMode) {
    return m_sendPath->SendFile(PDA_ID, strFilePath, iMode);
}

} // namespace relvano::radio
