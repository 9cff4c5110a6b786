// The event and error logs a running relvano program writes, read back by the tests that drive the
// program as a separate process.
#pragma once

#include <QString>
#include <QStringList>

namespace relvano::testing {

// "module|description" for every log line of every *.txt file in the folder (Log/Event or
// Log/Error), files in name order; lines of another shape are skipped; empty for a missing folder.
QStringList readLogEntries(const QString& logFolder);

} // namespace relvano::testing
