#include "TableExporter.h"

#include "OdbcConnection.h"
#include "RecordFormat.h"
#include "foundation/AtomicFile.h"
#include "foundation/Foundation.h"
#include "foundation/Gbk.h"

#include <QFile>
#include <new>

namespace relvano::exports {

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");

// Rows of one group that get a record; the counter still runs on over the rest.
constexpr int RowsPerGroup = 100;

QByteArray gbk(const QString& text) {
    return foundation::toGbk(text);
}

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    const qsizetype carriageReturn = bytes.indexOf('\r');
    if (carriageReturn >= 0)
        bytes.truncate(carriageReturn);
    return foundation::fromGbk(bytes);
}

TableExporter::TableExporter(foundation::Foundation& foundation, OdbcConnection* connection,
                             const TableDescriptor& table)
    : m_foundation(foundation)
    , m_connection(connection)
    , m_table(table)
    , m_module(u"mdl_CreateTXT." + QString::fromUtf16(table.name))
    , m_index(foundation, table.stem) {
    if (table.groupIndexStem)
        m_groupLookup = std::make_unique<IndexLookup>(foundation, table.groupIndexStem);
    if (table.dishIndexStem)
        m_dishLookup = std::make_unique<IndexLookup>(foundation, table.dishIndexStem);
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
            } else if (exportRows(*statement)) {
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

bool TableExporter::amount(int column, bool singlePrecision, QString& formatted) {
    const QString& text = m_columns[static_cast<size_t>(column)];
    std::optional<QString> value =
        formatAmount(text, singlePrecision ? AmountPrecision::Single : AmountPrecision::Double);
    if (!value)
        return fail(ExportError::TypeMismatch,
                    QStringLiteral("Type mismatch: the amount \"%1\" in column %2").arg(text).arg(column));
    formatted = std::move(*value);
    return true;
}

// A new group restarts the counter; true when the row is within the group's first 100 rows.
bool TableExporter::advanceGroup(const QString& group) {
    if (group != m_previousGroup)
        m_counter = 0;
    return m_counter < RowsPerGroup;
}

QString TableExporter::lookUp(std::unique_ptr<IndexLookup>& lookup, const QString& code) {
    QString index = lookup->indexOf(code);
    if (index.isEmpty() && !m_unresolvedFiles.contains(lookup->fileName()))
        m_unresolvedFiles.append(lookup->fileName());
    return index;
}

void TableExporter::appendRecord(const QByteArray& record) {
    m_records += record;
    m_records += CrLf;
}

bool TableExporter::exportRows(OdbcStatement& statement) {
    int counter = m_table.firstIndex;
    for (;;) {
        OdbcError error;
        const OdbcStatement::Fetch fetched = statement.fetch(error);
        if (fetched == OdbcStatement::Fetch::End)
            break;
        if (fetched == OdbcStatement::Fetch::Failed)
            return fail(databaseNumber(error), databaseDescription(error));

        const std::vector<QString>& column = m_columns;
        if (m_table.kind == ExporterKind::List) {
            if (!readColumns(statement, m_table.thirdColumn ? 3 : 2))
                return false;
            const QString index = QString::fromLatin1(zeroPadded(counter, m_table.indexDigits));
            m_index.writeEntries(index, column[0], column[0], index);
            QByteArray record = index.toLatin1() + AlignString(column[1], Alignment::Left, 20);
            if (m_table.thirdColumn)
                record += AlignString(column[2], Alignment::Left, 9);
            appendRecord(record);
            if (++counter > m_table.lastIndex)
                break;
            continue;
        }

        // Linked tables: the columns are read before the group counter decides on the row.
        QString formattedAmount;
        switch (m_table.kind) {
        case ExporterKind::Dish:
            if (!readColumns(statement, 6) || !amount(3, true, formattedAmount))
                return false;
            break;
        case ExporterKind::GroupContents:
            if (!readColumns(statement, 5) || !amount(3, true, formattedAmount))
                return false;
            break;
        case ExporterKind::Desk:
            if (!readColumns(statement, 3))
                return false;
            break;
        case ExporterKind::StandardPortion:
            if (!readColumns(statement, 4) || !amount(3, false, formattedAmount))
                return false;
            break;
        case ExporterKind::List:
            break;
        }

        if (m_table.kind == ExporterKind::StandardPortion) {
            // No group counter and no limit: every row with both dishes known gives a record.
            const QString first = lookUp(m_dishLookup, column[0]);
            const QString second = lookUp(m_dishLookup, column[1]);
            if (first.isEmpty() || second.isEmpty()) {
                ++m_rowsLeftOut;
                continue;
            }
            const QString portionKey = column[0] + u'+' + column[2];
            m_index.writeEntries(portionKey, column[1], column[1], portionKey);
            appendRecord(gbk(first) + gbk(second) + AlignString(column[2], Alignment::Left, 4) +
                         AlignString(formattedAmount, Alignment::Left, 9));
            continue;
        }

        if (advanceGroup(column[0])) {
            const QString counterDigits = QString::fromLatin1(zeroPadded(m_counter, 2));
            switch (m_table.kind) {
            case ExporterKind::Dish: {
                const QString category = lookUp(m_groupLookup, column[0]);
                if (category.isEmpty()) {
                    ++m_rowsLeftOut;
                    break;
                }
                const QString dishIndex = u'0' + category + counterDigits;
                m_index.writeEntries(dishIndex, column[1], column[1], dishIndex);
                appendRecord(gbk(dishIndex) + gbk(category) + AlignString(column[2], Alignment::Left, 20) +
                             AlignString(formattedAmount, Alignment::Right, 9) +
                             AlignString(column[4], Alignment::Left, 4) + AlignString(column[5], Alignment::Left, 10));
                break;
            }
            case ExporterKind::GroupContents: {
                const QString group = lookUp(m_groupLookup, column[0]);
                const QString dish = lookUp(m_dishLookup, column[1]);
                if (group.isEmpty() || dish.isEmpty()) {
                    ++m_rowsLeftOut;
                    break;
                }
                m_index.writeEntries(dish, column[1], column[1], dish);
                appendRecord(gbk(group) + gbk(dish) + AlignString(column[2], Alignment::Left, 20) +
                             AlignString(formattedAmount, Alignment::Right, 9) +
                             AlignString(column[4], Alignment::Left, 4));
                break;
            }
            case ExporterKind::Desk: {
                const QString area = lookUp(m_groupLookup, column[0]);
                if (area.isEmpty()) {
                    ++m_rowsLeftOut;
                    break;
                }
                const QString deskIndex = area + counterDigits;
                m_index.writeEntries(deskIndex, column[1], column[1], deskIndex);
                appendRecord(gbk(area) + gbk(deskIndex) + AlignString(column[2], Alignment::Left, 8));
                break;
            }
            case ExporterKind::List:
            case ExporterKind::StandardPortion:
                break;
            }
        }
        m_previousGroup = column[0];
        if (m_counter == std::numeric_limits<qint16>::max())
            return fail(ExportError::Overflow, QStringLiteral("Overflow: more than 32767 rows in one group"));
        ++m_counter;
    }
    m_previousGroup.clear();
    return true;
}

} // namespace relvano::exports
