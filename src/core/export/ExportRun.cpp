/*
 * Runs the whole export: prepares the folder, reads the database settings, opens one connection,
 * lets a TableExporter write each table in list order and closes the connection. The steps share
 * m_settings and m_connection, so ReadINI has to come before OpenDB, and OpenDB before TXT. A
 * folder failure ends the run, but a failed connection does not: the exporters still run and each
 * table reports its own outcome. m_settings stays filled after the run, because the log texts of
 * OpenDB and CloseDB are masked with its password.
 */
#include "ExportRun.h"

#include "ConnectionText.h"
#include "ExportProgress.h"
#include "ExportTables.h"
#include "OdbcConnection.h"
#include "TableExporter.h"
#include "foundation/Foundation.h"
#include "foundation/OperatorPort.h"
#include "foundation/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <new>

namespace relvano::exports {

namespace {

constexpr char16_t DbSection[] = u"DB";
constexpr char16_t TempFile[] = u"\\TXT\\temp.ini";

constexpr qint32 PathAccessError = 75;
constexpr qint32 FileNotFound = 53;
constexpr qint32 OutOfMemory = 7;
// Numbers for the two connection failures that the operator is told about, as the database
// component numbered them: component missing, and its general failure to link.
constexpr qint32 DataAccessMissingNumber = 429;
constexpr qint32 LinkFailureNumber = -2147467259;

const QString LinkFailureText = QStringLiteral("Can't Link To SQLServer! Please Check:\n\r"
                                               "①SQLServer Whether Running,Now!\n\r"
                                               "②SQLServer Whether Pause,Now!\n\r"
                                               "③DataBaseName Whether Error!");

} // namespace

ExportRun::ExportRun(foundation::Foundation& foundation, ExportProgress* progress)
    : m_foundation(foundation)
    , m_progress(progress) {}

ExportRun::~ExportRun() = default;

// The early return skips CloseDB, which is fine because no connection has been opened by then.
// Every later path, including running out of memory, reaches CloseDB.
bool ExportRun::Create_TXT() {
    bool allWritten = false;
    try {
        if (!prepareFolder())
            return false;
        ReadINI();
        (void)OpenDB();
        // TXT returns a count, so one failed table out of 13 gives 12 and the run answers false.
        allWritten = TXT() == static_cast<int>(exportTables().size());
    } catch (const std::bad_alloc&) {
        m_foundation.reporter.ReportError(u"frmMain.Create_TXT", OutOfMemory, u"Out of memory",
                                          foundation::ReportBoxAndLog);
    }
    CloseDB();
    return allWritten;
}

// Steps 1 to 3: the TXT folder, the scratch file, and the deletion of every index file.
bool ExportRun::prepareFolder() {
    const QString folder = m_foundation.folder.path(u"TXT");
    // Always returns false, so that a failing step can report and leave in one statement.
    const auto report = [&](qint32 number, const QString& description) {
        m_foundation.reporter.ReportError(u"frmMain.Create_TXT", number, description, foundation::ReportBoxAndLog);
        return false;
    };
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return report(PathAccessError, QStringLiteral("Path/File access error: TXT"));

    // Writing the scratch file first means that the search below finds at least one index file
    // even in a new folder. It matches *.ini itself and is deleted with the others.
    m_foundation.profile.WriteToINI(TempFile, u"Temp", u"A", QStringLiteral("0"));

    const QDir txt(folder);
    // Hidden and System are named because entryList leaves such files out otherwise, and a stale
    // index file could then survive into this run.
    const QStringList indexFiles =
        txt.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Nothing found means that even the scratch file did not appear, so the folder cannot be used
    // for writing.
    if (indexFiles.isEmpty())
        return report(FileNotFound, QStringLiteral("File not found: TXT/*.ini"));
    for (const QString& name : indexFiles) {
        QFile file(txt.filePath(name));
        // The first file that cannot be removed stops the run; those before it in name order are
        // already gone.
        if (!file.remove())
            return report(PathAccessError, u"Path/File access error: TXT/" + name + u" (" + file.errorString() + u")");
    }
    return true;
}

void ExportRun::ReadINI() {
    const foundation::Profile& profile = m_foundation.profile;
    m_settings.SQLServer = profile.GetFromINI(foundation::DbSetFile, DbSection, u"SQLServer");
    m_settings.Database = profile.GetFromINI(foundation::DbSetFile, DbSection, u"Database");
    m_settings.UID = profile.GetFromINI(foundation::DbSetFile, DbSection, u"UID");
    m_settings.PWD = profile.GetFromINI(foundation::DbSetFile, DbSection, u"PWD");
}

bool ExportRun::OpenDB() {
    // Drops a connection left by an earlier call, so that after the early return below
    // m_connection is null and not an old link.
    m_connection.reset();
    // PWD is not tested: an empty password is still tried.
    if (m_settings.SQLServer.isEmpty() || m_settings.Database.isEmpty() || m_settings.UID.isEmpty())
        return false;

    m_connection = std::make_unique<OdbcConnection>();
    OdbcError error;
    // On failure the unopened object stays in m_connection; CloseDB allows for that by asking
    // isOpen().
    if (m_connection->open(connectionText(m_settings), error))
        return true;

    const ConnectFailure failure = classifyConnectFailure(error);
    qint32 number = error.nativeError;
    if (failure == ConnectFailure::DataAccessMissing) {
        m_foundation.console.showMessage(QStringLiteral("Prompt"), QStringLiteral("Install SQL Server 2000, Please!"),
                                         foundation::MessageIcon::Information, foundation::MessageButtons::Ok);
        number = DataAccessMissingNumber;
    } else {
        m_foundation.console.showMessage(QStringLiteral("Prompt"), LinkFailureText,
                                         foundation::MessageIcon::Information, foundation::MessageButtons::Ok);
        number = LinkFailureNumber;
    }
    // The driver's text may echo the connection text: the password never reaches the log.
    QString description = error.message;
    if (!error.sqlState.isEmpty())
        description = u'[' + error.sqlState + u"] " + description;
    // The logged number is one of the two fixed ones, so the driver's own number would be lost
    // without this. A native error of 17 adds " (native error 17)"; 0 adds nothing.
    if (error.nativeError != 0 && number != error.nativeError)
        description += u" (native error " + QString::number(error.nativeError) + u')';
    // Masking runs last, on the finished description, so that it covers every part added above.
    m_foundation.reporter.ReportError(u"mdl_DataBase.OpenDB", number, withoutPassword(description, m_settings),
                                      foundation::ReportLogOnly);
    return false;
}

int ExportRun::TXT() {
    int written = 0;
    QStringList failedStems;
    // Stands in when no progress was given: its methods do nothing, so the loop needs no null
    // checks.
    ExportProgress none;
    ExportProgress& progress = m_progress ? *m_progress : none;
    const auto& tables = exportTables();
    progress.exportStarted(static_cast<int>(tables.size()));
    try {
        int position = 0;
        for (const TableDescriptor& table : tables) {
            const QString stem = QString::fromUtf16(table.stem);
            progress.tableStarted(stem, position++);
            QElapsedTimer timer;
            timer.start();
            // A new exporter is made for each table, while the connection and the encoder are
            // shared, so characters converted for one table are not converted again for the next.
            // failedStems holds the tables that have failed so far in this run.
            TableExporter exporter(m_foundation, m_connection.get(), table, m_encoder, failedStems);
            exporter.setProgress(m_progress);
            const bool tableWritten = exporter.run();
            // Nanoseconds to seconds: 2,500,000,000 becomes 2.5. The time is taken before any
            // failure box opens, so the operator's delay is not counted.
            progress.tableFinished(stem, tableWritten, exporter.recordsWritten(), double(timer.nsecsElapsed()) / 1e9);
            if (tableWritten) {
                ++written;
            } else {
                // Added only after the exporter has ended, so a table does not find itself in the
                // list, but the tables after it do.
                failedStems.append(stem);
                m_foundation.console.showMessage(QString::fromUtf16(foundation::ApplicationTitle),
                                                 failureMessage(table), foundation::MessageIcon::None,
                                                 foundation::MessageButtons::Ok);
            }
        }
        progress.exportFinished();
        m_foundation.console.showMessage(QString::fromUtf16(foundation::ApplicationTitle), QStringLiteral("生成完毕！"),
                                         foundation::MessageIcon::None, foundation::MessageButtons::Ok);
    } catch (const std::bad_alloc&) {
        // The progress has to hear the end on this path too, before the error box. The count
        // returned covers the tables finished until then.
        progress.exportFinished();
        m_foundation.reporter.ReportError(u"frmMain.TXT", OutOfMemory, u"Out of memory", foundation::ReportBoxAndLog);
    }
    return written;
}

void ExportRun::CloseDB() {
    if (!m_connection)
        return;
    OdbcError error;
    // A connection that never opened counts as closed, so that a failed OpenDB is not logged a
    // second time here.
    const bool closed = !m_connection->isOpen() || m_connection->close(error);
    // Released before reporting; the report needs only the local error and m_settings.
    m_connection.reset();
    if (!closed) {
        m_foundation.reporter.ReportError(
            u"mdl_DataBase.CloseDB", error.nativeError != 0 ? error.nativeError : LinkFailureNumber,
            withoutPassword(u'[' + error.sqlState + u"] " + error.message, m_settings), foundation::ReportLogOnly);
    }
}

} // namespace relvano::exports
