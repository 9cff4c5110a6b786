#include "Log.h"

#include "AppFolder.h"
#include "Clock.h"
#include "Gbk.h"
#include "LogRetention.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace relvano::foundation {

namespace {
constexpr char16_t EventBanner[] = u"**********Event Log File*********";
constexpr char16_t ErrorBanner[] = u"**********Error Log File*********";
constexpr char16_t Blanks[] = u"     ";
} // namespace

Log::Log(const AppFolder& folder, const Clock& clock)
    : m_folder(folder)
    , m_clock(clock) {}

bool Log::MakeLogFolder() const {
    const QString logFolder = m_folder.path(u"Log");
    if (QFileInfo(logFolder).isDir())
        return true;
    return QDir().mkdir(logFolder);
}

void Log::setKeepDays(int keepDays) {
    m_keepDays = keepDays;
    (void)deleteOldLogs(m_folder.path(u"Log"), m_clock.now().date(), m_keepDays);
}

void Log::WriteEventLog(QStringView module, QStringView description) const {
    append(u"Event", EventBanner, u": Event Module:" + module + Blanks + u" Event Description:" + description);
}

void Log::WriteErrorLog(QStringView module, qint32 number, QStringView description) const {
    const QString numberText = number >= 0 ? u' ' + QString::number(number) : QString::number(number);
    append(u"Error", ErrorBanner,
           u": Error Module:" + module + Blanks + u" Error Number:" + numberText + Blanks + u" Error Description:" +
               description);
}

// Appends "[time]" and the rest of the line to today's file of the kind; every failure drops the entry.
void Log::append(QStringView kind, QStringView banner, const QString& line) const {
    const QString logFolder = m_folder.path(u"Log");
    // Only start-up creates Log: without it, the operator has chosen (or lost) the logs.
    if (!QFileInfo(logFolder).isDir())
        return;
    const QString kindFolder = logFolder + u'/' + kind;
    if (!QFileInfo(kindFolder).isDir() && !QDir().mkdir(kindFolder))
        return;

    const QDateTime moment = m_clock.now();
    const QString filePath = kindFolder + u'/' + moment.toString(QStringLiteral("yyyyMMdd")) + u".txt";
    const bool isNew = !QFileInfo::exists(filePath);

    QByteArray bytes;
    if (isNew)
        bytes += toGbk(banner.toString()) + "\r\n";
    bytes += toGbk(u'[' + timeOfDay(moment) + u']' + line) + "\r\n";

    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(bytes);
    // A new day's first entry: a server that runs for weeks keeps only the days it should.
    if (isNew && m_keepDays > 0)
        (void)deleteOldLogs(logFolder, moment.date(), m_keepDays);
}

} // namespace relvano::foundation
