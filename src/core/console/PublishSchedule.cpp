/*
 * Runs a publish callback once a day at a set local time. A timer calls check, which compares the
 * clock with the time in m_at and with m_done, the last day counted as published. start must set
 * both before the timer runs, and stop clears the time, so a check after it does nothing.
 */
#include "PublishSchedule.h"

#include "ConsoleErrors.h"
#include "foundation/Clock.h"
#include "foundation/Foundation.h"
#include "foundation/Profile.h"
#include "foundation/Settings.h"

#include <QRegularExpression>

namespace relvano::console {

namespace {

constexpr char16_t SettingsModule[] = u"Schedule.Settings";

} // namespace

PublishSetting publishSettingOf(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // "7:05" fits and "7:5" does not; "24:00" fits the form but fails the range test below.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(trimmed);
    if (!match.hasMatch())
        return {false, std::nullopt};
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return {false, std::nullopt};
    return {true, QTime(hour, minute)};
}

std::optional<QTime> readPublishTime(foundation::Foundation& foundation) {
    const QString text =
        foundation::readProfileString(foundation.folder.path(foundation::MainSetFile), u"Schedule", u"Publish");
    const PublishSetting setting = publishSettingOf(text);
    if (!setting.valid)
        foundation.reporter.ReportError(SettingsModule, ErrorTypeMismatch,
                                        QString(u"[Schedule] Publish=" + text +
                                                u" is not a local time HH:MM from 00:00 to 23:59; the menu is not "
                                                u"published on a schedule"),
                                        foundation::ReportLogOnly);
    return setting.time;
}

PublishSchedule::PublishSchedule(const foundation::Clock& clock, std::function<bool()> busy,
                                 std::function<void()> publish)
    : m_clock(clock)
    , m_busy(std::move(busy))
    , m_publish(std::move(publish)) {
    m_timer.setInterval(CheckMilliseconds);
    // The timer is also the context object, so the connection ends with it.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
}

QDate PublishSchedule::doneAtStart(const QDateTime& now) const {
    // With a time of 06:00, a start at 08:00 counts today as done and waits for tomorrow, while a
    // start at 05:00 counts yesterday and publishes today.
    return now.time() >= *m_at ? now.date() : now.date().addDays(-1);
}

void PublishSchedule::start(QTime at) {
    // Must come before doneAtStart, which reads m_at without checking it.
    m_at = at;
    m_done = doneAtStart(m_clock.now());
    m_timer.start();
}

void PublishSchedule::stop() {
    m_timer.stop();
    m_at.reset();
}

void PublishSchedule::check() {
    if (!m_at)
        return;
    const QDateTime now = m_clock.now();
    const QDate today = now.date();
    // Set back within a day (daylight saving, a correction), the clock meets a day that had its
    // publish: it waits for the next day. Set back further, the clock was wrong before, and the
    // days it counted must not hold the publish back: the schedule starts afresh.
    if (today < m_done.addDays(-1))
        m_done = doneAtStart(now);
    if (today <= m_done || now.time() < *m_at)
        return;
    // m_done is untouched here, so the next tick tries again and the publish is only late.
    if (m_busy && m_busy())
        return;
    // Marked before the call, so a check that runs during the publish does not start a second one.
    m_done = today;
    if (m_publish)
        m_publish();
}

} // namespace relvano::console
