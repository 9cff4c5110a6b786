/*
 * Counts device activity in memory by type and number. Frames come in by network address, so
 * learnAddresses must fill the address table before frameHeard can credit a device.
 */
#include "DeviceHealth.h"

namespace relvano::devices {

void DeviceHealth::learnAddresses(const QList<DeviceRecord>& records) {
    m_addresses.clear();
    m_addresses.reserve(records.size());
    for (const DeviceRecord& record : records) {
        // The first record with an address keeps it. The records and the change count stay as they
        // are.
        if (!m_addresses.contains(record.networkAddress))
            m_addresses.insert(record.networkAddress, DeviceKey{record.deviceType, record.deviceNumber});
    }
}

void DeviceHealth::frameHeard(qint32 networkAddress, const QDateTime& moment) {
    const auto found = m_addresses.constFind(networkAddress);
    if (found == m_addresses.cend())
        return;
    deviceHeard(*found, moment);
}

void DeviceHealth::deviceHeard(DeviceKey device, const QDateTime& moment) {
    // operator[] creates a zero-count record for a device seen for the first time.
    m_records[device].lastHeard = moment.toMSecsSinceEpoch();
    ++m_changes;
}

void DeviceHealth::uploadStored(DeviceKey device) {
    ++m_records[device].uploads;
    ++m_changes;
}

void DeviceHealth::replyDelivered(DeviceKey device) {
    ++m_records[device].replies;
    ++m_changes;
}

void DeviceHealth::replaceRecords(Records records) {
    m_records = std::move(records);
    ++m_changes;
}

} // namespace relvano::devices
