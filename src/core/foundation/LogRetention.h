// How long the daily logs are kept: [Log] KeepDays of MainSet.ini, and the deletion of the daily
// files that are older.
#pragma once

#include <QDate>
#include <QString>

namespace relvano::foundation {

class Profile;

// [Log] KeepDays: a whole number of days from 1 up; missing, 0, negative or not a number: 0,
// which keeps every log (a typing error never deletes logs).
int readLogKeepDays(const Profile& profile);

// Deletes, in the Event and Error folders below logFolder, every daily file (a name yyyyMMdd.txt
// holding a real date) dated more than keepDays days before today; keepDays 2 keeps today's,
// yesterday's and the day before's. Other files are never touched; keepDays 0 or less deletes
// nothing. A file that cannot be deleted stays (the next day tries again). The number deleted.
int deleteOldLogs(const QString& logFolder, QDate today, int keepDays);

} // namespace relvano::foundation
