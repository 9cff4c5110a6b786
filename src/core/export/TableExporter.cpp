#include "TableExporter.h"

#include "ExportProgress.h"
#include "GbkEncoder.h"
#include "OdbcConnection.h"
#include "RecordFormat.h"
#include "foundation/AtomicFile.h"
#include "foundation/Foundation.h"
#include "foundation/Gbk.h"
#include "foundation/WholeFile.h"

#include <new>

namespace relvano::exports {

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");

// Rows of one group that get a record; the counter still runs on over the rest.
constexpr int RowsPerGroup = 100;
// Records between two reports of the records so far; a power of two.
constexpr qint64 ProgressInterval = 256;

qint32 databaseNumber(const OdbcError& error) {
    return error.nativeError != 0 ? error.nativeError : ExportError::DatabaseFailure;
}

QString databaseDescription(const OdbcError& error) {
    if (error.sqlState.isEmpty())
        return error.message;
    return u'[' + error.sqlState + u"] " + error.message;
}

} // namespace

std::optional<QString> readQueryFile(const QString& path) {
    QByteArray bytes;
    if (!foundation::readWholeFile(path, bytes))
        return std::nullopt;
    const qsizetype carriageReturn = bytes.indexOf('\r');
    if (carriageReturn >= 0)
        bytes.truncate(carriageReturn);
    return foundation::fromGbk(bytes);
}

TableExporter::TableExporter(foundation::Foundation& foundation, OdbcConnection* connection,
                             const TableDescriptor& table, GbkEncoder& encoder, const QStringList& failedStems)
    : m_foundation(foundation)
    , m_connection(connection)
    , m_table(table)
    , m_encoder(encoder)
    , m_failedStems(failedStems)
    , m_module(u"mdl_CreateTXT." + QString::fromUtf16(table.name))
    , m_index(foundation, table.stem) {
    if (table.groupIndexStem)
        m_groupLookup = std::make_unique<IndexLookup>(foundation, table.groupIndexStem, encoder);
    if (table.dishIndexStem)
        m_dishLookup = std::make_unique<IndexLookup>(foundation, table.dishIndexStem, encoder);
}

TableExporter::~TableExporter() = default;

bool TableExporter::fail(qint32 number, const QString& description) {
    if (!m_failure)
        m_failure = Failure{number, description};
    return false;
}

bool TableExporter::run() {
    const QString stem = QString::fromUtf16(m_table.stem);
    bool written = false;
    try {
        const std::optional<QString> query =
            readQueryFile(m_foundation.folder.path(QString(u"\\SQL\\" + stem + u".sql")));
        if (!query) {
            fail(ExportError::FileNotFound, u"File not found: SQL/" + stem + u".sql");
        } else if (query->trimmed().isEmpty()) {
            fail(ExportError::InputPastEnd, u"Input past end of file: SQL/" + stem + u".sql");
        } else if (!m_connection || !m_connection->isOpen()) {
            fail(ExportError::ConnectionClosed, QStringLiteral("Operation is not allowed when the object is closed."));
        } else {
            OdbcError error;
            std::unique_ptr<OdbcStatement> statement = m_connection->execute(*query, error);
            if (!statement) {
                fail(databaseNumber(error), databaseDescription(error));
            } else if (exportRows(*statement) && referencedTablesWritten()) {
                statement.reset();
                m_index.flush();
                // The data file appears only now, whole: a failure before leaves the old one as it was.
                // Every record already ends in CR LF; a table without records is one CR LF.
                if (m_records.isEmpty())
                    m_records = CrLf;
                foundation::FileWriteFailure writeFailure;
                if (foundation::writeFileAtomically(m_foundation.folder.path(QString(u"\\TXT\\" + stem + u".TXT")),
                                                    m_records, &writeFailure))
                    written = true;
                else
                    fail(writeFailure.number, writeFailure.description + u": TXT/" + stem + u".TXT");
            }
        }
    } catch (const std::bad_alloc&) {
        fail(7, QStringLiteral("Out of memory"));
    }
    m_index.flush();
    noteLeftOutRows();
    if (written)
        return true;
    m_foundation.reporter.ReportError(m_module, m_failure ? m_failure->number : ExportError::DatabaseFailure,
                                      m_failure ? m_failure->description : QString(), foundation::ReportBoxAndLog);
    return false;
}

// Rows whose codes were looked up in the index file of a table that failed in this run were left
// out for want of entries, not because their codes are wrong: writing the rest would replace a good
// data file with a gutted one.
bool TableExporter::referencedTablesWritten() {
    for (const char16_t* stem : {m_table.groupIndexStem, m_table.dishIndexStem}) {
        if (!stem || !m_failedStems.contains(QString::fromUtf16(stem)))
            continue;
        const QString indexFile = QString::fromUtf16(stem) + u".ini";
        if (m_unresolvedFiles.contains(indexFile))
            return fail(ExportError::FileNotFound,
                        u"File not found: TXT/" + indexFile + u" (its table failed in this run; rows were left out)");
    }
    return true;
}

void TableExporter::noteLeftOutRows() {
    if (m_rowsLeftOut == 0)
        return;
    QStringList files;
    for (const QString& file : m_unresolvedFiles)
        files.append(u"“" + file + u"”");
    const QString description =
        QString::number(m_rowsLeftOut) + u"行未生成：所引用的编码在" + files.join(u"、") + u"中没有索引";
    m_foundation.log.WriteEventLog(m_module, description);
}

bool TableExporter::readColumns(OdbcStatement& statement, int count) {
    m_columns.resize(static_cast<size_t>(count));
    for (int column = 0; column < count; ++column) {
        OdbcError error;
        switch (statement.readText(column, m_columns[static_cast<size_t>(column)], error)) {
        case OdbcStatement::Read::Value:
            break;
        case OdbcStatement::Read::Null:
            return fail(ExportError::InvalidUseOfNull, QStringLiteral("Invalid use of Null (column %1)").arg(column));
        case OdbcStatement::Read::Unconvertible:
            return fail(ExportError::TypeMismatch, error.message);
        case OdbcStatement::Read::Failed:
            return fail(databaseNumber(error), databaseDescription(error));
        }
    }
    return true;
}

bool TableExporter::amount(int column, bool singlePrecision) {
    const QString& text = m_columns[static_cast<size_t>(column)];
    if (!formatAmount(text, singlePrecision ? AmountPrecision::Single : AmountPrecision::Double, m_amount))
        return fail(ExportError::TypeMismatch,
                    QStringLiteral("Type mismatch: the amount \"%1\" in column %2").arg(text).arg(column));
    return true;
}

// A new group restarts the counter; true when the row is within the group's first 100 rows.
bool TableExporter::advanceGroup(const QString& group) {
    if (group != m_previousGroup)
        m_counter = 0;
    return m_counter < RowsPerGroup;
}

QByteArrayView TableExporter::gbk(QByteArray& buffer, QStringView text) {
    buffer.resize(0);
    m_encoder.append(buffer, text);
    return buffer;
}

QByteArrayView TableExporter::lookUp(std::unique_ptr<IndexLookup>& lookup, const QString& code) {
    const QByteArrayView index = lookup->indexOf(code);
    if (index.isEmpty() && !m_unresolvedFiles.contains(lookup->fileName()))
        m_unresolvedFiles.append(lookup->fileName());
    return index;
}

bool TableExporter::exportRows(OdbcStatement& statement) {
    // Drivers that know the number of rows up front save the tables their growing.
    const qint64 rows = std::min<qint64>(statement.rowCountHint(), 1'000'000);
    if (rows > 0) {
        m_index.expectEntries(rows);
        m_records.reserve(rows * 52);
    }
    const std::vector<QString>& column = m_columns;
    int counter = m_table.firstIndex;
    for (;;) {
        OdbcError error;
        const OdbcStatement::Fetch fetched = statement.fetch(error);
        if (fetched == OdbcStatement::Fetch::End)
            break;
        if (fetched == OdbcStatement::Fetch::Failed)
            return fail(databaseNumber(error), databaseDescription(error));

        if (m_table.kind == ExporterKind::List) {
            if (!readColumns(statement, m_table.thirdColumn ? 3 : 2))
                return false;
            m_record.clear();
            m_record.addZeroPadded(counter, m_table.indexDigits);
            m_index.writeEntries(m_record.bytes(), gbk(m_code, column[0]));
            m_record.addAligned(column[1], Alignment::Left, 20, m_encoder);
            if (m_table.thirdColumn)
                m_record.addAligned(column[2], Alignment::Left, 9, m_encoder);
            addRecord();
            if (++counter > m_table.lastIndex)
                break;
            continue;
        }

        // Linked tables: the columns are read before the group counter decides on the row.
        switch (m_table.kind) {
        case ExporterKind::Dish:
            if (!readColumns(statement, 6) || !amount(3, true))
                return false;
            break;
        case ExporterKind::GroupContents:
            if (!readColumns(statement, 5) || !amount(3, true))
                return false;
            break;
        case ExporterKind::Desk:
            if (!readColumns(statement, 3))
                return false;
            break;
        case ExporterKind::StandardPortion:
            if (!readColumns(statement, 4) || !amount(3, false))
                return false;
            break;
        case ExporterKind::List:
            break;
        }

        if (m_table.kind == ExporterKind::StandardPortion) {
            // No group counter and no limit: every row with both dishes known gives a record.
            // Both through the same lookup: the first index joins the record before the second lookup.
            m_record.clear();
            m_record.add(lookUp(m_dishLookup, column[0]));
            const qsizetype firstSize = m_record.bytes().size();
            const QByteArrayView second = lookUp(m_dishLookup, column[1]);
            if (firstSize == 0 || second.isEmpty()) {
                ++m_rowsLeftOut;
                continue;
            }
            gbk(m_key, column[0]);
            m_key += '+';
            m_encoder.append(m_key, column[2]);
            m_index.writeEntries(m_key, gbk(m_code, column[1]));
            m_record.add(second);
            m_record.addAligned(column[2], Alignment::Left, 4, m_encoder);
            m_record.addAligned(m_amount, Alignment::Left, 9);
            addRecord();
            continue;
        }

        if (advanceGroup(column[0]))
            exportGroupRow();
        // A copy of the text, not a share of the column's storage, which the next row reads into.
        m_previousGroup.resize(0);
        m_previousGroup.append(column[0].constData(), column[0].size());
        if (m_counter == std::numeric_limits<qint16>::max())
            return fail(ExportError::Overflow, QStringLiteral("Overflow: more than 32767 rows in one group"));
        ++m_counter;
    }
    m_previousGroup.clear();
    return true;
}

// A row within its group's first 100 rows: its record, unless a code it refers to has no index.
void TableExporter::exportGroupRow() {
    const std::vector<QString>& column = m_columns;
    m_record.clear();
    switch (m_table.kind) {
    case ExporterKind::Dish: {
        // The record starts with the dish index: "0", the category index, the counter.
        const QByteArrayView category = lookUp(m_groupLookup, column[0]);
        if (category.isEmpty()) {
            ++m_rowsLeftOut;
            return;
        }
        m_record.add("0");
        m_record.add(category);
        m_record.addZeroPadded(m_counter, 2);
        m_index.writeEntries(m_record.bytes(), gbk(m_code, column[1]));
        m_record.add(category);
        m_record.addAligned(column[2], Alignment::Left, 20, m_encoder);
        m_record.addAligned(m_amount, Alignment::Right, 9);
        m_record.addAligned(column[4], Alignment::Left, 4, m_encoder);
        m_record.addAligned(column[5], Alignment::Left, 10, m_encoder);
        break;
    }
    case ExporterKind::GroupContents: {
        m_record.add(lookUp(m_groupLookup, column[0]));
        const qsizetype groupSize = m_record.bytes().size();
        const QByteArrayView dish = lookUp(m_dishLookup, column[1]);
        if (groupSize == 0 || dish.isEmpty()) {
            ++m_rowsLeftOut;
            return;
        }
        m_index.writeEntries(dish, gbk(m_code, column[1]));
        m_record.add(dish);
        m_record.addAligned(column[2], Alignment::Left, 20, m_encoder);
        m_record.addAligned(m_amount, Alignment::Right, 9);
        m_record.addAligned(column[4], Alignment::Left, 4, m_encoder);
        break;
    }
    case ExporterKind::Desk: {
        // The area index, then the desk index: the area index again and the counter.
        const QByteArrayView area = lookUp(m_groupLookup, column[0]);
        if (area.isEmpty()) {
            ++m_rowsLeftOut;
            return;
        }
        m_record.add(area);
        m_record.add(area);
        m_record.addZeroPadded(m_counter, 2);
        m_index.writeEntries(m_record.bytes().sliced(area.size()), gbk(m_code, column[1]));
        m_record.addAligned(column[2], Alignment::Left, 8, m_encoder);
        break;
    }
    case ExporterKind::List:
    case ExporterKind::StandardPortion:
        return;
    }
    addRecord();
}

// Every record ends in CR LF.
void TableExporter::addRecord() {
    m_record.add(CrLf);
    m_records.append(m_record.bytes());
    // The operator hears of the count now and then: often enough to see it move, rarely enough
    // to cost nothing.
    if ((++m_recordsWritten & (ProgressInterval - 1)) == 0 && m_progress)
        m_progress->recordsSoFar(QString::fromUtf16(m_table.stem), m_recordsWritten);
}

} // namespace relvano::exports
