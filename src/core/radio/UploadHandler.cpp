/*
 * Takes upload frames A0 from the intake, cuts them into fields, stores the content as a file
 * below TXT and then tells the health book and the host. The last serial number of each PDA is
 * kept so that a resent frame is dropped. Between beginGroup and endGroup, files are staged when a
 * disk sync is set, and health book and host hear of them only after the commit; otherwise a file
 * is written at once. Changing the sync, a full group and destruction also commit what is staged.
 */
#include "UploadHandler.h"

#include "FrameFields.h"
#include "FrameIntake.h"
#include "RadioErrors.h"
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
// Frames carry serial numbers from 0 to 255, so -1 matches none of them and the first upload of a
// PDA is not taken for a repeat.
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
    // Only a value of 0, with or without blanks around it, leaves the disk sync unset.
    if (durable.trimmed() != u"0")
        setDiskSync(&m_diskSync);
    intake.registerHandler(QStringLiteral("A0"), [this](const QString& frame) { PDA_CD_TXT_REQ(frame); });
}

UploadHandler::~UploadHandler() {
    // Uploads of a group that never ended are still stored and notified.
    commitGroup();
}

void UploadHandler::PDA_CD_TXT_REQ(const QString& frame) {
    // Two hex digits: both numbers lie in 0..255.
    const qint64 pdaNumber = frameNumber(frame, PdaNumberPosition, 2);
    const qint64 serialNumber = frameNumber(frame, SerialNumberPosition, 2);
    // The message reference of both event messages.
    const QString reference = QString::number(serialNumber);
    // This refers to the table entry itself, so assigning to it below changes what the PDA's next
    // frame is compared with.
    qint16& lastSerialNumber = m_lastSerialNumber[static_cast<size_t>(pdaNumber) & 0xFF];

    if (lastSerialNumber == serialNumber) {
        m_foundation.log.WriteEventLog(
            UploadModule, QString(QString::number(pdaNumber) + u"号PDA重发(" + reference + u")消息，服务器不处理。"));
        return;
    }

    const qint64 nameLength = frameNumber(frame, NameLengthPosition, 2);
    const QString fileName =
        foundation::fromGbk(foundation::hexToBytes(frameField(frame, NamePosition, 2 * nameLength)));
    // The name length counts bytes of two digits each. With a 5-byte name the content length
    // starts at 9 + 2 * 5 = 19 and takes four digits, and the content follows at 23.
    const qsizetype contentLengthPosition = NamePosition + 2 * nameLength;
    const qint64 contentLength = frameNumber(frame, contentLengthPosition, 4);
    // Leaves without remembering the serial number, so a resend is examined again rather than
    // dropped as a repeat.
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

    // Comes before the name check and the write, so a login is recorded even when its file is not
    // saved.
    if (m_modes.storeInDatabase())
        recordLogin(pdaNumber, content);

    // The name comes from the radio: only a plain name may choose the file below TXT.
    if (!isPlainFileName(fileName)) {
        reportNotSaved(pdaNumber, reference);
        return;
    }
    const QString path = m_foundation.folder.path(QString(u"TXT/" + fileName));
    if (m_groupDepth > 0 && m_group) {
        foundation::FileWriteFailure failure;
        if (!m_group->add(path, storedBytes(content), &failure)) {
            reportSaveFailure(path, failure);
            reportNotSaved(pdaNumber, reference);
            return;
        }
        // A repeat within the group is dropped like any other; the group's flush decides the rest.
        m_staged.append(Staged{qint32(pdaNumber), qint16(serialNumber), lastSerialNumber, fileName, path});
        lastSerialNumber = static_cast<qint16>(serialNumber);
        // A long read is flushed in parts, so that the first uploads of it do not wait for the last.
        if (m_staged.size() >= MaxGroupSize)
            commitGroup();
        return;
    }
    if (!SaveFile(content, path)) {
        reportNotSaved(pdaNumber, reference);
        return;
    }
    // Set only after the write has succeeded; set earlier, it would make the resend after a failed
    // write look like a repeat.
    lastSerialNumber = static_cast<qint16>(serialNumber);
    stored(qint32(pdaNumber), qint16(serialNumber), fileName);
}

// Called only once the file is written, so the host does not hear of an upload that failed. The
// notifier's answer is dropped: a failed notification does not undo the upload.
void UploadHandler::stored(qint32 pdaNumber, qint16 serialNumber, const QString& fileName) {
    if (m_health)
        m_health->uploadStored(devices::DeviceKey{devices::DeviceTypePDA, pdaNumber});
    (void)m_notifier.SendNotify(pdaNumber, serialNumber, fileName);
}

void UploadHandler::reportNotSaved(qint64 pdaNumber, const QString& reference) {
    m_foundation.log.WriteEventLog(UploadModule, QString(QString::number(pdaNumber) + u"号PDA保存(" + reference +
                                                         u")消息失败，服务器不通知第三方。"));
}

void UploadHandler::setDiskSync(const foundation::DiskSync* sync) {
    // Staged files belong to a group made with the old sync, so they are committed before that
    // group is replaced.
    commitGroup();
    m_sync = sync;
    m_group = sync ? std::make_unique<foundation::FileGroup>(*sync) : nullptr;
}

void UploadHandler::beginGroup() {
    ++m_groupDepth;
}

void UploadHandler::endGroup() {
    // Groups nest: after two begins the first end lowers the depth from 2 to 1 and only the second
    // commits. An end without a begin is ignored.
    if (m_groupDepth == 0 || --m_groupDepth > 0)
        return;
    commitGroup();
}

void UploadHandler::commitGroup() {
    if (!m_group || m_group->isEmpty())
        return;
    // The list is emptied before the commit and the notifications, so an upload staged while they
    // run starts a new list instead of changing the one being walked.
    const QList<Staged> staged = std::exchange(m_staged, {});
    const QList<std::optional<foundation::FileWriteFailure>> results = m_group->commit();
    // Results are matched to uploads by position, so each file added to the group needs its Staged
    // entry in the same order.
    for (qsizetype index = 0; index < staged.size(); ++index) {
        const Staged& upload = staged[index];
        if (const auto& failure = results.value(index)) {
            reportSaveFailure(upload.path, *failure);
            reportNotSaved(upload.pdaNumber, QString::number(upload.serialNumber));
            // Not stored: the PDA's resend must be handled afresh.
            qint16& last = m_lastSerialNumber[size_t(upload.pdaNumber) & 0xFF];
            if (last == upload.serialNumber)
                last = upload.previousSerialNumber;
            continue;
        }
        stored(upload.pdaNumber, upload.serialNumber, upload.fileName);
    }
}

void UploadHandler::recordLogin(qint64 pdaNumber, const QByteArray& content) {
    // A login begins with "DL" in its first four characters; characters 11 to 20 are the user.
    const QString text = foundation::fromGbk(content);
    // Apart from spaces, DL must stand alone in the four characters: "DL01" is not a login.
    if (trimSpaces(QStringView(text).left(4)) != u"DL")
        return;
    // Index 10 is the 11th character. Positions count decoded characters, not bytes, and a short
    // text gives a shorter or empty user.
    const QString userId = trimSpaces(QStringView(text).mid(10, 10)).toString();
    m_store.UpdateDeviceLoginUser(devices::DeviceTypePDA, static_cast<qint16>(pdaNumber), userId);
    if (m_refreshDeviceViews)
        m_refreshDeviceViews();
}

// The stored file ends in a line break added here, so 100 bytes of content become a file of 102.
QByteArray UploadHandler::storedBytes(const QByteArray& content) const {
    QByteArray bytes;
    bytes.reserve(content.size() + 2);
    bytes.append(content);
    bytes.append("\r\n", 2);
    return bytes;
}

void UploadHandler::reportSaveFailure(const QString& path, const foundation::FileWriteFailure& failure) {
    m_foundation.reporter.ReportError(SaveFileModule, failure.number, QString(path + u": " + failure.description),
                                      foundation::ReportLogOnly);
}

bool UploadHandler::SaveFile(const QByteArray& content, const QString& path) {
    foundation::FileWriteFailure failure;
    if (!foundation::writeFileAtomically(path, storedBytes(content), &failure, m_sync)) {
        reportSaveFailure(path, failure);
        return false;
    }
    return true;
}

// Separators and the colon could lead elsewhere than to a file directly in TXT, as could the two
// dot names. The replacement character stands for bytes that did not decode, so different broken
// names could otherwise end up as the same file.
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
