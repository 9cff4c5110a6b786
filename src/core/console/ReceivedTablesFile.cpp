/*
 * Turns the record of received tables into text and back, and loads and saves it as one file.
 * Saving formats the whole record and hands the bytes to the atomic writer. Loading reads all
 * bytes and checks them line by line with one strict reader per field, so that damage costs single
 * lines and not the record. The parser relies on the line end that the formatter puts after each
 * line to tell a whole last line from one cut short.
 */
#include "ReceivedTablesFile.h"

#include "ConsoleErrors.h"
#include "foundation/AtomicFile.h"
#include "foundation/Foundation.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace relvano::console {

namespace {

constexpr char16_t ReceivedLoadModule[] = u"ReceivedTables.Load";
constexpr char16_t ReceivedSaveModule[] = u"ReceivedTables.Save";
constexpr qsizetype DigestBytes = 32;
constexpr int FieldCount = 3;

// Five digits at most keep toInt away from overflow; the range test settles the rest: 32767
// passes, 40000 does not. "-0" is refused as a second spelling of 0.
std::optional<qint16> pdaNumberOf(const QByteArray& field) {
    const QByteArray digits = field.startsWith('-') ? field.mid(1) : field;
    if (digits.isEmpty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = field.toInt();
    if (number < -32768 || number > 32767 || (number == 0 && field.startsWith('-')))
        return std::nullopt;
    return qint16(number);
}

std::optional<QString> tableOf(const QByteArray& field) {
    if (field.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString table = decoder.decode(field);
    // A UTF-8 sequence cut off at the field's end can stay pending in the decoder without an
    // error; it shows when the text does not encode back to the same bytes.
    if (decoder.hasError() || table.toUtf8() != field)
        return std::nullopt;
    return table;
}

std::optional<QByteArray> digestOf(const QByteArray& field) {
    // Checked before the conversion because fromHex skips characters that are no hex digits
    // instead of failing, which would give a digest of the wrong length.
    if (field.size() != 2 * DigestBytes || !std::all_of(field.begin(), field.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return std::nullopt;
    return QByteArray::fromHex(field);
}

} // namespace

QByteArray formatReceivedTables(const ReceivedTables& tables) {
    QByteArray bytes = QByteArray(ReceivedTablesHeader) + '\n';
    // The map's order gives the sorted lines. Names are written without escaping, so a table name
    // must hold no tab or line end.
    for (const auto& [key, digest] : tables)
        bytes += QByteArray::number(key.pdaNumber) + '\t' + key.table.toUtf8() + '\t' + digest.toHex() + '\n';
    return bytes;
}

ReceivedTablesRead parseReceivedTables(const QByteArray& bytes) {
    ReceivedTablesRead read;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArray line = lines[index];
        if (line.endsWith('\r'))
            line.chop(1);
        if (index == 0) {
            // Empty input still splits into one empty piece, so an empty file counts one damaged
            // line here.
            if (line != ReceivedTablesHeader)
                ++read.damagedLines;
            continue;
        }
        // The split leaves an empty piece after the last line end; a line cut short has none.
        if (line.isEmpty())
            continue;
        // Text in the last piece had no line end after it, so it is counted even when its three
        // fields look whole.
        if (index == lines.size() - 1) {
            ++read.damagedLines;
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        const auto pda = fields.size() == FieldCount ? pdaNumberOf(fields[0]) : std::nullopt;
        const auto table = fields.size() == FieldCount ? tableOf(fields[1]) : std::nullopt;
        const auto digest = fields.size() == FieldCount ? digestOf(fields[2]) : std::nullopt;
        // The insertion is tried last, once all three fields are good. For a repeated key it
        // changes nothing: the first digest stays and the later line is counted.
        if (!pda || !table || !digest || !read.tables.try_emplace(ReceivedKey{*pda, *table}, *digest).second)
            ++read.damagedLines;
    }
    return read;
}

ReceivedTables loadReceivedTables(foundation::Foundation& foundation, bool* damaged) {
    if (damaged)
        *damaged = false;
    const QString path = foundation.folder.path(ReceivedTablesFileName);
    QFile file(path);
    if (!file.exists())
        return {}; // the first start of a folder: nothing to report
    if (!file.open(QIODevice::ReadOnly)) {
        foundation.reporter.ReportError(
            ReceivedLoadModule, static_cast<qint32>(file.error()),
            QString(path + u": " + file.errorString() + u", every table counts as never received"),
            foundation::ReportLogOnly);
        return {};
    }
    ReceivedTablesRead read = parseReceivedTables(file.readAll());
    if (read.damagedLines > 0) {
        foundation.reporter.ReportError(ReceivedLoadModule, ErrorTypeMismatch,
                                        QString(path + u": " + QString::number(read.damagedLines) +
                                                u" damaged lines skipped, " + QString::number(read.tables.size()) +
                                                u" received tables kept"),
                                        foundation::ReportLogOnly);
        if (damaged)
            *damaged = true;
    }
    // Without the move the map would be copied, since it is a member of the local and not the
    // local itself.
    return std::move(read.tables);
}

bool saveReceivedTables(foundation::Foundation& foundation, const ReceivedTables& tables, bool reportFailure) {
    const QString path = foundation.folder.path(ReceivedTablesFileName);
    return foundation::writeFileAtomicallyOrReport(path, formatReceivedTables(tables), foundation.reporter,
                                                   ReceivedSaveModule, reportFailure);
}

} // namespace relvano::console
