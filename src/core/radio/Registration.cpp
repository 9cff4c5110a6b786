/*
 * Answers nodes that join the radio network and shows the coordinator's state. A registration
 * passes to the device store, whose outcome becomes the control's result; depending on it the
 * handler tells the health book, logs a refusal, updates the stored device state and refreshes the
 * device views. The storage modes decide how much of this happens, down to a plain view refresh
 * when neither is on.
 */
#include "Registration.h"

#include "devices/DeviceHealth.h"
#include "devices/DeviceStore.h"
#include "devices/DeviceViews.h"
#include "foundation/Foundation.h"
#include "foundation/OperatorPort.h"
#include "foundation/Settings.h"

namespace relvano::radio {

namespace {

constexpr char16_t RegistrationModule[] = u"frmMain.Mestrel1_COMMDATAREGEVENT";

// The first words of a refusal's event line.
QString refusalText(devices::RegistrationAnswer answer, devices::RefusalCause cause) {
    // The cause is looked at first because a number or address out of range comes with an answer
    // code that would otherwise read as already in use. InUse alone goes on to the answer, which
    // tells a taken number from a taken address.
    switch (cause) {
    case devices::RefusalCause::NumberOutOfRange:
        return QStringLiteral("设备编号超出范围(0-999)！");
    case devices::RefusalCause::AddressOutOfRange:
        return QStringLiteral("网络地址超出范围(0-65535)！");
    case devices::RefusalCause::InUse:
        break;
    }
    return answer == devices::RegistrationAnswer::NumberInUse ? QStringLiteral("ID已用！")
                                                              : QStringLiteral("网络地址冲突！");
}

} // namespace

RegistrationHandler::RegistrationHandler(foundation::Foundation& foundation, const foundation::Modes& modes,
                                         devices::DeviceStore& store, devices::DeviceViews& views)
    : m_foundation(foundation)
    , m_modes(modes)
    , m_store(store)
    , m_views(views) {}

void RegistrationHandler::Mestrel1_COMMDATAREGEVENT(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress,
                                                    qint32& result) {
    if (!m_modes.storeInDatabase() && !m_modes.storeInText()) {
        m_views.get_tvDevice();
        return;
    }

    const devices::RegistrationOutcome outcome = m_store.registerDevice(deviceType, deviceNumber, networkAddress);
    // Copied out before the failure check, so an answer reached before the store failed still goes
    // back to the caller. With no answer, result keeps the value it came with.
    if (outcome.answer)
        result = static_cast<qint32>(*outcome.answer);
    if (outcome.failure) {
        m_foundation.reporter.ReportError(RegistrationModule, outcome.failure->first, outcome.failure->second,
                                          foundation::ReportLogOnly);
        return;
    }
    if (!outcome.answer)
        return;

    const bool accepted = *outcome.answer == devices::RegistrationAnswer::Accepted;
    // A refused node is not the device the store holds under that number or address.
    if (accepted && m_health)
        m_health->deviceHeard(devices::DeviceKey{deviceType, deviceNumber}, m_foundation.clock.now());
    if (!accepted) {
        const QString description = refusalText(*outcome.answer, outcome.cause) + u"  设备类型:" +
                                    QString::number(deviceType) + u"  设备编号:" + QString::number(deviceNumber) +
                                    u"  网络地址:" + QString::number(networkAddress);
        m_foundation.log.WriteEventLog(RegistrationModule, description);
    }
    // The database branch runs for a refusal too and may change a device's state, so the views are
    // refreshed either way. With the text store alone a refusal changes nothing to show.
    if (m_modes.storeInDatabase()) {
        // Also after a refusal: a refused number marks the device already registered under it.
        m_store.UpdateDeviceState(deviceType, deviceNumber, QStringLiteral("1"));
        m_views.get_tvDevice();
    } else if (accepted) {
        m_views.get_tvDevice();
    }
    // A PDA that joins while the server runs can be picked in the download console at once.
    if (accepted && deviceType == devices::DeviceTypePDA)
        m_views.appendNewPdas();
}

void RegistrationHandler::Mestrel1_COMMDATACDONLINE(quint8 channel, qint32 panId) {
    const QString text = foundation::timeOfDay(m_foundation.clock.now()) + u"    CD在线!CHANNEL:" +
                         QString::number(channel) + u" ,PANID:" + QString::number(panId);
    m_foundation.console.setStatusText(1, text);
}

} // namespace relvano::radio
