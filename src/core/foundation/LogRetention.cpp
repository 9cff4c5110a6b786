/*
 * Turns the configured number of days into a cut-off and deletes daily logs by the date in their
 * names, never by file time, with 0 standing for no deletion throughout.
 */
#include "LogRetention.h"

#include "Profile.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace relvano::foundation {

int readLogKeepDays(const Profile& profile) {
    bool isNumber = false;
    const int days = profile.GetFromINI(MainSetFile, u"Log", u"KeepDays").trimmed().toInt(&isNumber, 10);
    return isNumber && days > 0 ? days : 0;
}

int deleteOldLogs(const QString& logFolder, QDate today, int keepDays) {
    if (keepDays <= 0 || !today.isValid())
        return 0;
    static const QRegularExpression dailyName(QStringLiteral("^(\\d{8})\\.txt$"));
    // With keepDays 7 on the 10th this is the 3rd: the strict comparison below keeps the 3rd's
    // file and deletes the 2nd's.
    const QDate oldestKept = today.addDays(-keepDays);
    int deleted = 0;
    for (const QString& kind : {QStringLiteral("Event"), QStringLiteral("Error")}) {
        const QDir folder(logFolder + u'/' + kind);
        for (const QString& name : folder.entryList(QDir::Files)) {
            const QRegularExpressionMatch match = dailyName.match(name);
            if (!match.hasMatch())
                continue;
            const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
            // A name such as 99999999.txt fits the pattern but gives an invalid date, which sorts
            // before every real one; isValid keeps that file.
            if (date.isValid() && date < oldestKept && QFile::remove(folder.filePath(name)))
                ++deleted;
        }
    }
    return deleted;
}

} // namespace relvano::foundation
