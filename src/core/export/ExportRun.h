// The export run behind the "生成" button and `relvano --export`: prepares the TXT folder, reads
// DBSet.ini, opens the export connection, runs the thirteen table exporters and tells the operator.
#pragma once

#include "DbSettings.h"
#include "GbkEncoder.h"

#include <memory>

namespace relvano::foundation {
class Foundation;
}

namespace relvano::exports {

class ExportProgress;
class OdbcConnection;

class ExportRun {
public:
    // The progress, when given, hears of every table; it must outlive the run.
    explicit ExportRun(foundation::Foundation& foundation, ExportProgress* progress = nullptr);
    ~ExportRun();
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    // The whole run. True only when all thirteen data files were written; false after a failure
    // of the folder steps (reported under "frmMain.Create_TXT", nothing else done) or when a table failed.
    bool Create_TXT();

    // The steps of the run, in its order.
    void ReadINI();
    // Opens the export connection; false, silently, when SQLServer, Database or UID is empty.
    // A refused connection shows "Install SQL Server 2000, Please!" (driver not available) or the
    // "Can't Link To SQLServer!" box (server refused or unreachable) and is logged in mode 1.
    bool OpenDB();
    // Runs the thirteen exporters, one failure box per failed table, then "生成完毕！".
    // Returns the number of tables written.
    int TXT();
    void CloseDB();

    // The settings of the last ReadINI (kept until the next run reads them again).
    const DbSettings& settings() const { return m_settings; }

private:
    bool prepareFolder();

    foundation::Foundation& m_foundation;
    ExportProgress* m_progress;
    DbSettings m_settings;
    std::unique_ptr<OdbcConnection> m_connection;
    GbkEncoder m_encoder;
};

} // namespace relvano::exports
