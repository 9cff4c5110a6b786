#include "UploadHandler.h"

#include "FrameFields.h"
#include "FrameIntake.h"
#include "devices/DeviceHealth.h"
#include "devices/DeviceStore.h"
#include "foundation/AtomicFile.h"
#include "foundation/Foundation.h"
#include "foundation/Gbk.h"
#include "foundation/HexText.h"
#include "foundation/Profile.h"
#include "foundation/Settings.h"
#include "host/HostInterfaces.h"

namespace relvano::radio {

namespace {

constexpr char16_t UploadModule[] = u"mdl_PDA.PDA_CD_TXT_REQ";
constexpr char16_t SaveFileModule[] = u"mdl_PDA.SaveFile";
constexpr qint32 ErrorOverflow = 6;
constexpr qint16 NoSerialNumber = -1;

// Positions in the frame's hex text (1-based).
constexpr qsizetype PdaNumberPosition = 3;
constexpr qsizetype SerialNumberPosition = 5;
constexpr qsizetype NameLengthPosition = 7;
constexpr qsizetype NamePosition = 9;

} // namespace

UploadHandler::UploadHandler(foundation::Foundation& foundation, const foundation::Modes& modes,
                             devices::DeviceStore& store, host::HostNotifier& notifier,
                             std::function<void()> refreshDeviceViews, FrameIntake& intake)
    : m_foundation(foundation)
    , m_modes(modes)
    , m_store(store)
    , m_notifier(notifier)
    , m_refreshDeviceViews(std::move(refreshDeviceViews)) {
    m_lastSerialNumber.fill(NoSerialNumber);
    const QString durable = foundation::readProfileString(foundation.folder.path(foundation::MainSetFile), u"Upload",
                                                          u"Durable");
    if (durable.trimmed() != u"0")
        m_sync = &m_diskSync;
    intake.registerHandler(QStringLiteral("A0"), [this](const QString& frame) { PDA_CD_TXT_REQ(frame); });
}

void UploadHandler::PDA_CD_TXT_REQ(const QString& frame) {
    // Two hex digits: both numbers lie in 0..255.
    const qint64 pdaNumber = frameNumber(frame, PdaNumberPosition, 2);
    const qint64 serialNumber = frameNumber(frame, SerialNumberPosition, 2);
    // The message reference of both event messages.
    const QString reference = QString::number(serialNumber);
    qint16& lastSerialNumber = m_lastSerialNumber[static_cast<size_t>(pdaNumber) & 0xFF];

    if (lastSerialNumber == serialNumber) {
        m_foundation.log.WriteEventLog(
            UploadModule, QString(QString::number(pdaNumber) + u"号PDA重发(" + reference + u")消息，服务器不处理。"));
        return;
    }

    const qint64 nameLength = frameNumber(frame, NameLengthPosition, 2);
    const QString fileName =
        foundation::fromGbk(foundation::hexToBytes(frameField(frame, NamePosition, 2 * nameLength)));
    const qsizetype contentLengthPosition = NamePosition + 2 * nameLength;
    const qint64 contentLength = frameNumber(frame, contentLengthPosition, 4);
    if (contentLength > MaxUploadContentLength) {
        m_foundation.reporter.ReportError(UploadModule, ErrorOverflow,
                                          QString(u"Overflow: content length " + QString::number(contentLength) +
                                                  u" of PDA " + QString::number(pdaNumber) + u" serial number " +
                                                  reference),
                                          foundation::ReportLogOnly);
        return;
    }
    // The content is stored as the bytes that came, whatever their encoding.
    const QByteArray content = foundation::hexToBytes(frameField(frame, contentLengthPosition + 4, 2 * contentLength));

    if (m_modes.storeInDatabase())
        recordLogin(pdaNumber, content);

    // The name comes from the radio: only a plain name may choose the file below TXT.
    const bool saved =
        isPlainFileName(fileName) && SaveFile(content, m_foundation.folder.path(QString(u"TXT/" + fileName)));
    if (!saved) {
        m_foundation.log.WriteEventLog(UploadModule, QString(QString::number(pdaNumber) + u"号PDA保存(" + reference +
                                                             u")消息失败，服务器不通知第三方。"));
        return;
    }
    lastSerialNumber = static_cast<qint16>(serialNumber);
    if (m_health)
        m_health->uploadStored(devices::DeviceKey{devices::DeviceTypePDA, static_cast<qint32>(pdaNumber)});
    (void)m_notifier.SendNotify(static_cast<qint32>(pdaNumber), static_cast<qint16>(serialNumber), fileName);
}

void UploadHandler::recordLogin(qint64 pdaNumber, const QByteArray& content) {
    // A login begins with "DL" in its first four characters; characters 11 to 20 are the user.
    const QString text = foundation::fromGbk(content);
    if (trimSpaces(QStringView(text).left(4)) != u"DL")
        return;
    const QString userId = trimSpaces(QStringView(text).mid(10, 10)).toString();
    m_store.UpdateDeviceLoginUser(devices::DeviceTypePDA, static_cast<qint16>(pdaNumber), userId);
    if (m_refreshDeviceViews)
        m_refreshDeviceViews();
}

bool UploadHandler::SaveFile(const QByteArray& content, const QString& path) {
    QByteArray bytes;
    bytes.reserve(content.size() + 2);
    bytes.append(content);
    bytes.append("\r\n", 2);
    foundation::FileWriteFailure failure;
    if (!foundation::writeFileAtomically(path, bytes, &failure, m_sync)) {
        m_foundation.reporter.ReportError(SaveFileModule, failure.number, QString(path + u": " + failure.description),
                                          foundation::ReportLogOnly);
        return false;
    }
    return true;
}

bool UploadHandler::isPlainFileName(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar character : name) {
        const char16_t code = character.unicode();
        if (code == u'\\' || code == u'/' || code == u':' || code < 0x20 || code == 0x7F ||
            code == QChar::ReplacementCharacter)
            return false;
    }
    return true;
}

} // namespace relvano::radio
