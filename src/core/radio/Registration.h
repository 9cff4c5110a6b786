// The radio control's registration and coordinator events: joining nodes are checked against
// the device store, stored and answered; the coordinator's channel and PAN show in the status bar.
#pragma once

#include <QtGlobal>

namespace relvano::foundation {
class Foundation;
struct Modes;
} // namespace relvano::foundation

namespace relvano::devices {
class DeviceHealth;
class DeviceStore;
class DeviceViews;
} // namespace relvano::devices

namespace relvano::radio {

class RegistrationHandler {
public:
    // All four must outlive the handler.
    RegistrationHandler(foundation::Foundation& foundation, const foundation::Modes& modes, devices::DeviceStore& store,
                        devices::DeviceViews& views);

    // Who hears of every accepted registration (the device was heard); null: nobody. It must
    // outlive the handler.
    void setDeviceHealth(devices::DeviceHealth* health) { m_health = health; }

    // A node joins. result becomes 0 (accepted: new record, or the known record refreshed),
    // 1 (number in use, or a number or address the text table cannot hold) or 2 (address in use);
    // refusals go to the event log. Without a back-end the result is left as passed. A store
    // failure is reported in the error log only and leaves the result as it was at that point.
    void Mestrel1_COMMDATAREGEVENT(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress, qint32& result);

    // The coordinator is on line: status panel 1 shows the time, the channel and the PAN ID.
    void Mestrel1_COMMDATACDONLINE(quint8 channel, qint32 panId);

private:
    foundation::Foundation& m_foundation;
    const foundation::Modes& m_modes;
    devices::DeviceStore& m_store;
    devices::DeviceViews& m_views;
    devices::DeviceHealth* m_health = nullptr;
};

} // namespace relvano::radio
