// When the menu is published without anyone clicking: [Schedule] Publish=HH:MM in MainSet.ini
// (missing or empty: never) names a local time of day; once every local day, at the first check at
// or after that time, the publish runs. A day runs it at most once, whatever the local clock does
// (set back, daylight saving's repeated hour), and a day whose time the clock jumps over (set
// forward, daylight saving's missing hour) still runs it, at once.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimer>
#include <functional>
#include <optional>

namespace relvano::foundation {
class Clock;
class Foundation;
} // namespace relvano::foundation

namespace relvano::console {

// What a Publish text says: valid with no time for an empty text (never), valid with the time for
// "H:MM" or "HH:MM" (00:00 to 23:59, blanks around allowed), invalid for anything else.
struct PublishSetting {
    bool valid = true;
    std::optional<QTime> time;
};
PublishSetting publishSettingOf(const QString& text);
// Reads [Schedule] Publish without creating MainSet.ini; an invalid value publishes never and
// writes an error line under "Schedule.Settings".
std::optional<QTime> readPublishTime(foundation::Foundation& foundation);

class PublishSchedule {
public:
    static constexpr int CheckMilliseconds = 1000;

    // busy: whether the publish must wait (another command or export runs); it is tried again at
    // the next check. publish: what runs when it is due. The clock must outlive the schedule.
    PublishSchedule(const foundation::Clock& clock, std::function<bool()> busy, std::function<void()> publish);

    // Publishes every day at that time, from the next time it comes: a time already past today
    // waits for tomorrow. Starts the check timer.
    void start(QTime at);
    void stop();
    bool isRunning() const { return m_at.has_value(); }

    // What the timer does: runs the publish when its day's time has come and the day has not had it.
    void check();

private:
    // The day whose publish counts as done when the schedule starts at this moment.
    QDate doneAtStart(const QDateTime& now) const;

    const foundation::Clock& m_clock;
    std::function<bool()> m_busy;
    std::function<void()> m_publish;
    QTimer m_timer;
    std::optional<QTime> m_at;
    QDate m_done; // the last local day that had its publish (or counts as having had it)
};

} // namespace relvano::console
