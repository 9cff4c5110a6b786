// One exporter of the menu data run: its query file, its rows turned into fixed-width records, its
// index file, and its data file written at the end of a successful export only.
#pragma once

#include "ExportTables.h"
#include "IndexFile.h"
#include "RecordFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace relvano::foundation {
class Foundation;
}

namespace relvano::exports {

class ExportProgress;
class GbkEncoder;
class OdbcConnection;
class OdbcStatement;

// Error numbers of the exporters' own failures (database failures carry the driver's number).
namespace ExportError {
inline constexpr qint32 Overflow = 6;                  // more than 32767 rows in one group
inline constexpr qint32 TypeMismatch = 13;             // a value that cannot be converted
inline constexpr qint32 FileNotFound = 53;             // query file missing, or a referenced table failed
inline constexpr qint32 InputPastEnd = 62;             // query file empty
inline constexpr qint32 InvalidUseOfNull = 94;         // a NULL in a column that is read
inline constexpr qint32 ConnectionClosed = 3704;       // no open export connection
inline constexpr qint32 DatabaseFailure = -2147467259; // a driver failure without a number of its own
} // namespace ExportError

// The first line of a query file: the GBK text up to, not including, the first CR (a lone LF stays).
// Nothing when the file cannot be read.
std::optional<QString> readQueryFile(const QString& path);

class TableExporter {
public:
    // The connection may be null or closed: the exporter then fails on its query. The encoder is
    // the run's (it remembers the characters it converted). failedStems names the tables that failed
    // earlier in the same run: a table that left rows out because their codes were missing from one
    // of those tables' index files fails too, and keeps its old data file.
    TableExporter(foundation::Foundation& foundation, OdbcConnection* connection, const TableDescriptor& table,
                  GbkEncoder& encoder, const QStringList& failedStems = {});
    ~TableExporter();

    // Runs the exporter: true when its data file was written. A failure is reported under
    // "mdl_CreateTXT.<name>" with a message box; the old data file stays, the index file holds the
    // entries of the records before the failing row.
    bool run();

    // Who hears of the records written so far while it runs; null: nobody.
    void setProgress(ExportProgress* progress) { m_progress = progress; }
    // Records put into the data file so far (rows left out are not counted).
    qint64 recordsWritten() const { return m_recordsWritten; }

    // Rows left out because a code they refer to has no index entry.
    int rowsLeftOut() const { return m_rowsLeftOut; }

private:
    struct Failure {
        qint32 number = 0;
        QString description;
    };

    bool exportRows(OdbcStatement& statement);
    bool readColumns(OdbcStatement& statement, int count);
    bool amount(int column, bool singlePrecision);
    bool advanceGroup(const QString& group);
    QByteArrayView lookUp(std::unique_ptr<IndexLookup>& lookup, const QString& code);
    void exportGroupRow();
    void addRecord();
    // The GBK bytes of the text in the buffer, through the run's encoder.
    QByteArrayView gbk(QByteArray& buffer, QStringView text);
    bool fail(qint32 number, const QString& description);
    bool referencedTablesWritten();
    void noteLeftOutRows();

    foundation::Foundation& m_foundation;
    OdbcConnection* m_connection;
    ExportProgress* m_progress = nullptr;
    qint64 m_recordsWritten = 0;
    const TableDescriptor& m_table;
    GbkEncoder& m_encoder;
    const QStringList m_failedStems;
    QString m_module;
    IndexFile m_index;
    std::unique_ptr<IndexLookup> m_groupLookup;
    std::unique_ptr<IndexLookup> m_dishLookup;
    std::vector<QString> m_columns;
    std::string m_amount; // the row's amount, formatted
    Record m_record;      // the record being built
    QByteArray m_code;    // a code in GBK, for the index file
    QByteArray m_key;     // a composite index key in GBK
    QByteArray m_records;
    std::optional<Failure> m_failure;

    // Group counter of the linked tables.
    QString m_previousGroup;
    qint16 m_counter = 0;
    int m_rowsLeftOut = 0;
    QStringList m_unresolvedFiles;
};

} // namespace relvano::exports
