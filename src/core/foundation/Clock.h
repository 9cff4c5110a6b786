// The local time, behind an interface so that tests can set the day and the hour.
#pragma once

#include <QDateTime>

namespace relvano::foundation {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// "HH:MM:SS", 24-hour clock, as log lines, activity lines and status texts write the time.
QString timeOfDay(const QDateTime& moment);

} // namespace relvano::foundation
