// Keeps the device health book of a running server: reads it back from the health file at
// start-up, writes it when it changed (at most every five seconds, and at shut-down), and hands
// the device list its health columns again as they change and once a minute, so that a PDA turns
// stale on time.
#pragma once

#include "devices/DeviceHealth.h"
#include "devices/DeviceHealthSettings.h"

#include <QObject>
#include <QTimer>

namespace relvano::foundation {
class Foundation;
}
namespace relvano::devices {
class DeviceViews;
}

namespace relvano::console {

class DeviceHealthKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr int TickMilliseconds = 5000;
    // Ticks between two refreshes of the device list when nothing changed: one minute.
    static constexpr int TicksPerRefresh = 12;

    // The foundation and the views must outlive the keeper.
    DeviceHealthKeeper(foundation::Foundation& foundation, devices::DeviceViews& views, QObject* parent = nullptr);

    // Reads the health file (a missing or damaged one gives an empty book and an error line) and
    // starts the timer; without tracking it does neither and health() stays null.
    void start(const devices::DeviceHealthSettings& settings);
    // Stops the timer and writes the book when it changed since it was last written.
    void stop();

    // The book while tracking; null otherwise.
    devices::DeviceHealth* health() { return m_tracking ? &m_health : nullptr; }

    // What the timer does: writes the book when it changed; refreshes the device list when it
    // changed or a minute has passed since the last refresh.
    void tick();
    // Refreshes the device list's health columns now.
    void showNow();

private:
    void saveIfChanged();

    foundation::Foundation& m_foundation;
    devices::DeviceViews& m_views;
    devices::DeviceHealth m_health;
    QTimer m_timer;
    bool m_tracking = false;
    quint64 m_savedChanges = 0;
    quint64 m_shownChanges = 0;
    int m_ticksSinceRefresh = 0;
    bool m_saveFailing = false;
};

} // namespace relvano::console
