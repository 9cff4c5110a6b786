#include "DeviceHealthKeeper.h"

#include "devices/DeviceHealthFile.h"
#include "devices/DeviceViews.h"

namespace relvano::console {

DeviceHealthKeeper::DeviceHealthKeeper(foundation::Foundation& foundation, devices::DeviceViews& views,
                                       QObject* parent)
    : QObject(parent)
    , m_foundation(foundation)
    , m_views(views) {
    m_timer.setInterval(TickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &DeviceHealthKeeper::tick);
}

void DeviceHealthKeeper::start(const devices::DeviceHealthSettings& settings) {
    m_tracking = settings.tracking;
    if (!m_tracking)
        return;
    const bool loaded = devices::loadDeviceHealth(m_foundation, m_health);
    // What was just read is on disk already. A file that could not be read is replaced at the next
    // tick by a good one, so that its error line is written once and not at every start.
    m_savedChanges = loaded ? m_health.changeCount() : m_health.changeCount() - 1;
    m_shownChanges = m_health.changeCount();
    m_timer.start();
}

void DeviceHealthKeeper::stop() {
    m_timer.stop();
    if (m_tracking)
        saveIfChanged();
}

void DeviceHealthKeeper::tick() {
    if (!m_tracking)
        return;
    saveIfChanged();
    ++m_ticksSinceRefresh;
    if (m_health.changeCount() != m_shownChanges || m_ticksSinceRefresh >= TicksPerRefresh)
        showNow();
}

void DeviceHealthKeeper::showNow() {
    m_shownChanges = m_health.changeCount();
    m_ticksSinceRefresh = 0;
    m_views.showHealth();
}

void DeviceHealthKeeper::saveIfChanged() {
    const quint64 changes = m_health.changeCount();
    if (changes == m_savedChanges)
        return;
    // A failed write is tried again at the next tick; only the first failure in a row is reported,
    // so that a full disk does not fill the error log.
    const bool saved = devices::saveDeviceHealth(m_foundation, m_health, !m_saveFailing);
    m_saveFailing = !saved;
    if (saved)
        m_savedChanges = changes;
}

} // namespace relvano::console
