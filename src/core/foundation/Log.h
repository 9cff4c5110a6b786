// The daily event and error logs below Log/: GBK, CRLF, a banner on the first entry of a day.
// Entries are dropped when Log is missing; a failed write is silent.
#pragma once

#include <QString>
#include <QStringView>

namespace relvano::foundation {

class AppFolder;
class Clock;

class Log {
public:
    Log(const AppFolder& folder, const Clock& clock);

    // Creates Log if it is missing; false when that fails.
    bool MakeLogFolder() const;
    // "[HH:MM:SS]: Event Module:<module>      Event Description:<description>"
    void WriteEventLog(QStringView module, QStringView description) const;
    // "[HH:MM:SS]: Error Module:<module>      Error Number: 13      Error Description:<description>"
    void WriteErrorLog(QStringView module, qint32 number, QStringView description) const;

private:
    void append(QStringView kind, QStringView banner, const QString& line) const;

    const AppFolder& m_folder;
    const Clock& m_clock;
};

} // namespace relvano::foundation
