/*
 * Answers a text request by looking up the PDA's network address, building the reply file's name,
 * reading that file as hex text and passing the joined frame to the send path. Confirmations come
 * the other way, through the handler the constructor enters in the intake.
 */
#include "DeliveryHandler.h"

#include "FrameFields.h"
#include "FrameIntake.h"
#include "SendPath.h"
#include "devices/DeviceStore.h"
#include "foundation/Foundation.h"
#include "foundation/HexText.h"

#include <QFile>

namespace relvano::radio {

namespace {

constexpr char16_t ReadFileModule[] = u"mdl_PDA.ReadFile";

} // namespace

DeliveryHandler::DeliveryHandler(foundation::Foundation& foundation, devices::DeviceStore& store, SendPath& sendPath,
                                 FrameIntake& intake)
    : m_foundation(foundation)
    , m_store(store)
    , m_sendPath(sendPath) {
    // The lambda holds this, so the object must stay alive and in place for as long as the intake
    // can dispatch frames.
    intake.registerHandler(QStringLiteral("A3"), [this](const QString& frame) { PDA_CD_TXT_CNF(frame); });
}

QString DeliveryHandler::replyFileName(qint16 pdaNumber) {
    // Widened before qAbs because 32768 does not fit a qint16. 7 gives "R007.TXT", -5 gives
    // "R-005.TXT", and 1234 keeps its four digits.
    const QString digits = QString::number(qAbs(static_cast<qint32>(pdaNumber))).rightJustified(3, u'0');
    return u"R" + (pdaNumber < 0 ? QStringLiteral("-") : QString()) + digits + u".TXT";
}

void DeliveryHandler::CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber) {
    const qint32 networkAddress = m_store.get_NWKADD_from_PDAID(devices::DeviceTypePDA, pdaNumber);
    const QString fileName = replyFileName(pdaNumber);
    // The name holds only ASCII characters: one byte each in code page 936.
    const QString nameHex = foundation::bytesToHex(fileName.toLatin1());
    const QString fileHex = ReadFile(m_foundation.folder.path(QString(u"TXT/" + fileName)));
    // For PDA 7 and serial 1 the frame starts A2 07 01 08, then 16 digits for the eight-byte name.
    // hexByte keeps the low byte only, so PDA 300 travels as 2C although the name still says 300.
    const QString frame =
        u"A2" + hexByte(pdaNumber) + hexByte(serialNumber) + hexByte(nameHex.size() / 2) + nameHex + fileHex;
    (void)m_sendPath.SendReply(networkAddress, frame, pdaNumber);
}

QString DeliveryHandler::ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_foundation.reporter.ReportError(ReadFileModule, static_cast<qint32>(file.error()),
                                          QString(path + u": " + file.errorString()), foundation::ReportLogOnly);
        return {};
    }
    const qint64 length = file.size();
    if (length > MaxReplyFileLength) {
        m_foundation.log.WriteEventLog(ReadFileModule,
                                       QString(path + u"文件长度太长，长度为:" + QString::number(length)));
        return {};
    }
    QByteArray bytes = file.read(length);
    // A short read is refused whole, since the length prefix would disagree with the bytes after
    // it.
    if (bytes.size() != length) {
        m_foundation.reporter.ReportError(ReadFileModule, static_cast<qint32>(file.error()),
                                          QString(path + u": " + file.errorString()), foundation::ReportLogOnly);
        return {};
    }
    // length stays 0 here, so an empty file yields "0000" followed by the one zero byte.
    if (bytes.isEmpty())
        bytes = QByteArray(1, '\0');
    // 300 bytes give "012C"; the 20,000 limit, hex 4E20, keeps the length within four digits.
    return QString::number(length, 16).toUpper().rightJustified(4, u'0') + foundation::bytesToHex(bytes);
}

void DeliveryHandler::PDA_CD_TXT_CNF(const QString& frame) {
    // Nothing waits for a confirmation: the numbers are read, as the frame defines them, and dropped.
    (void)frameNumber(frame, 3, 2);
    (void)frameNumber(frame, 5, 2);
}

} // namespace relvano::radio
