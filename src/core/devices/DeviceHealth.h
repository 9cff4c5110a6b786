// Device health: for every device, by type and number, when a frame was last heard from it and how
// many uploads were stored and replies delivered. Frames arrive by network address, so the book
// keeps the store's address of every device, refreshed whenever the device list is read.
#pragma once

#include "DeviceStore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QtGlobal>

namespace relvano::devices {

// A device as the health book knows it: its type and number, which outlive a change of address.
struct DeviceKey {
    quint8 deviceType = 0;
    qint32 deviceNumber = 0;

    friend bool operator==(const DeviceKey&, const DeviceKey&) = default;
    friend auto operator<=>(const DeviceKey&, const DeviceKey&) = default;
};

inline size_t qHash(const DeviceKey& key, size_t seed = 0) noexcept {
    return ::qHash((quint64(key.deviceType) << 32) | quint32(key.deviceNumber), seed);
}

struct HealthRecord {
    qint64 lastHeard = NeverHeard; // milliseconds since 1970-01-01 UTC
    qint64 uploads = 0;
    qint64 replies = 0;

    static constexpr qint64 NeverHeard = -1;
    friend bool operator==(const HealthRecord&, const HealthRecord&) = default;
};

class DeviceHealth {
public:
    using Records = QHash<DeviceKey, HealthRecord>;

    // Takes the devices' network addresses from the store's records; a later record holding an
    // address already taken does not take it over (a frame is counted for one device only).
    void learnAddresses(const QList<DeviceRecord>& records);

    // A frame came from the network address; an address no known device holds changes nothing.
    void frameHeard(qint32 networkAddress, const QDateTime& moment);
    // A frame came from the device itself (a registration names its type and number).
    void deviceHeard(DeviceKey device, const QDateTime& moment);
    void uploadStored(DeviceKey device);
    void replyDelivered(DeviceKey device);

    // The device's record; an empty one (never heard, no counts) for a device not in the book.
    HealthRecord recordOf(DeviceKey device) const { return m_records.value(device); }
    const Records& records() const { return m_records; }
    // Replaces the whole book, as read back from the health file.
    void replaceRecords(Records records);

    // Grows by one with every change of a record, so that a keeper can tell whether to save.
    quint64 changeCount() const { return m_changes; }

private:
    Records m_records;
    QHash<qint32, DeviceKey> m_addresses;
    quint64 m_changes = 0;
};

} // namespace relvano::devices
