// The daily event and error logs below Log/: GBK, CRLF, a banner on the first entry of a day.
// Entries are dropped when Log is missing; a failed write is silent. Daily files older than the
// days to keep are deleted at the first entry of each day.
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
    // Daily files dated more than that many days before today are deleted from now on: at once,
    // and at the first entry of each day. 0 (the default) keeps every log.
    void setKeepDays(int keepDays);

    // "[HH:MM:SS]: Event Module:<module>      Event Description:<description>"
    void WriteEventLog(QStringView module, QStringView description) const;
    // "[HH:MM:SS]: Error Module:<module>      Error Number: 13      Error Description:<description>"
    void WriteErrorLog(QStringView module, qint32 number, QStringView description) const;

private:
    void append(QStringView kind, QStringView banner, const QString& line) const;

    const AppFolder& m_folder;
    const Clock& m_clock;
    int m_keepDays = 0;
};

} // namespace relvano::foundation
