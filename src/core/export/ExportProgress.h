// What the export run tells the operator while it works: which of the thirteen tables it is on,
// its records so far, and how each table ended.
#pragma once

#include <QString>
#include <QtGlobal>

namespace relvano::exports {

class ExportProgress {
public:
    virtual ~ExportProgress() = default;

    // The exporters are about to run, tableCount of them.
    virtual void exportStarted(int tableCount) { (void)tableCount; }
    // The table with the data file stem ("菜品表") starts; position counts from 0.
    virtual void tableStarted(const QString& stem, int position) { (void)stem, (void)position; }
    // Records written so far to the table's data file; told now and then, not for every record.
    virtual void recordsSoFar(const QString& stem, qint64 records) { (void)stem, (void)records; }
    // The table ended: its data file written with that many records, or failed (written false),
    // after the seconds it took.
    virtual void tableFinished(const QString& stem, bool written, qint64 records, double seconds) {
        (void)stem, (void)written, (void)records, (void)seconds;
    }
    // Every exporter has run (or the run stopped); comes before the run's closing message box.
    virtual void exportFinished() {}
};

} // namespace relvano::exports
