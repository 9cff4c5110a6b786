/*
 * Takes a delivery from the radio control through range checks, the device health, the repeat
 * filter and the activity list, then dispatches its hex text by the first two characters. The last
 * sequence number is the state that links one delivery to the next. Handlers have to be registered
 * before their frames arrive, because a frame with an unknown code is passed to nobody.
 */
#include "FrameIntake.h"

#include "RadioErrors.h"
#include "devices/DeviceHealth.h"
#include "foundation/Foundation.h"
#include "foundation/HexText.h"

namespace relvano::radio {

namespace {

constexpr char16_t UserEventModule[] = u"frmMain.Mestrel1_COMMDATAUSEREVENT";
constexpr char16_t ConversionModule[] = u"frmMain.ConversionFromCOMM";

} // namespace

FrameIntake::FrameIntake(foundation::Foundation& foundation)
    : m_foundation(foundation) {}

void FrameIntake::registerHandler(const QString& commandCode, FrameHandler handler) {
    // Replacing in place keeps one entry per code, so the first match in the dispatch is the only
    // one.
    for (Entry& entry : m_handlers) {
        if (entry.commandCode == commandCode) {
            entry.handler = std::move(handler);
            return;
        }
    }
    m_handlers.push_back(Entry{commandCode, std::move(handler)});
}

void FrameIntake::Mestrel1_COMMDATAUSEREVENT(const QByteArray& bytes, qint32 count, qint32 sourceAddress,
                                             qint32 sequenceNumber) {
    if (sequenceNumber < 0 || sequenceNumber > 255) {
        m_foundation.reporter.ReportError(
            UserEventModule, ErrorOverflow,
            QString(u"Overflow: delivery sequence number " + QString::number(sequenceNumber)),
            foundation::ReportLogOnly);
        return;
    }
    // Checked before the bytes are wrapped below, where a larger count would read past the array.
    if (count < 0 || count > bytes.size()) {
        m_foundation.reporter.ReportError(UserEventModule, ErrorSubscriptOutOfRange,
                                          QString(u"Subscript out of range: count " + QString::number(count) + u" of " +
                                                  QString::number(bytes.size()) + u" received bytes"),
                                          foundation::ReportLogOnly);
        return;
    }
    // One clock reading serves both the device health and the activity line.
    const QDateTime now = m_foundation.clock.now();
    if (m_health)
        m_health->frameHeard(sourceAddress, now);
    const auto sequence = static_cast<quint8>(sequenceNumber);
    if (m_lastSequenceNumber == sequence)
        return;

    // fromRawData wraps the first count bytes without copying them; bytes outlives the call, so
    // the view stays valid.
    const QString hexText = foundation::bytesToHex(QByteArray::fromRawData(bytes.constData(), count));
    // Listed before dispatch, so frames that no handler takes are shown too. The dispatch result
    // is ignored: a text it refuses still sets the last sequence number.
    m_foundation.activity.Set_List1(foundation::timeOfDay(now) + u" 接收数据: " + hexText);
    (void)ConversionFromCOMM(hexText);
    // Stored only after dispatch: a repeat handled while events were processed above is not filtered.
    m_lastSequenceNumber = sequence;
}

bool FrameIntake::ConversionFromCOMM(const QString& p_strMSG) {
    if (p_strMSG.size() < 2)
        return false;
    if (p_strMSG.size() > MaxFrameTextLength) {
        m_foundation.reporter.ReportError(
            ConversionModule, ErrorOverflow,
            QString(u"Overflow: frame text of " + QString::number(p_strMSG.size()) + u" characters"),
            foundation::ReportLogOnly);
        return false;
    }
    const QStringView commandCode = QStringView(p_strMSG).left(2);
    // Waiting events may re-enter this class, so they run before the search, while no loop over
    // m_handlers is open in this call.
    m_foundation.pump.processEvents();
    for (const Entry& entry : m_handlers) {
        if (entry.commandCode == commandCode) {
            // The handler runs from inside its own entry, so it must not call registerHandler,
            // which could move or replace that entry.
            entry.handler(p_strMSG);
            break;
        }
    }
    return true;
}

} // namespace relvano::radio
