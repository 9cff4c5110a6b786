// The file ReceivedTables.txt in the application folder: what each PDA received whole, across
// restarts. UTF-8 text, LF line ends. The first line is "relvano received tables 1"; then one line
// per PDA and table, three fields separated by tabs: the PDA number, the table (the data file's
// stem, "菜品表") and the SHA-256 of the bytes of the last download to that PDA whose cell became
// sent, as 64 lowercase hex digits. Lines are sorted by PDA number and table.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <map>
#include <tuple>

namespace relvano::foundation {
class Foundation;
}

namespace relvano::console {

inline constexpr char16_t ReceivedTablesFileName[] = u"ReceivedTables.txt";
inline constexpr char ReceivedTablesHeader[] = "relvano received tables 1";

struct ReceivedKey {
    qint16 pdaNumber = 0;
    QString table;

    friend bool operator<(const ReceivedKey& a, const ReceivedKey& b) {
        return std::tie(a.pdaNumber, a.table) < std::tie(b.pdaNumber, b.table);
    }
    friend bool operator==(const ReceivedKey& a, const ReceivedKey& b) = default;
};

// The SHA-256 (32 bytes) of what each PDA received whole, by PDA and table.
using ReceivedTables = std::map<ReceivedKey, QByteArray>;

// The whole file's bytes for the record.
QByteArray formatReceivedTables(const ReceivedTables& tables);

// What the bytes hold. A line that is not as formatReceivedTables writes it (a field missing or
// extra, a PDA number that is no 16-bit number, an empty table name or one that is not UTF-8, a
// digest that is not 64 lowercase hex digits, a PDA and table given before) is skipped and counted,
// as is a wrong first line; the other lines still count.
struct ReceivedTablesRead {
    ReceivedTables tables;
    qsizetype damagedLines = 0;
};
ReceivedTablesRead parseReceivedTables(const QByteArray& bytes);

// Reads the file. A missing file (a folder's first start) gives an empty record without a word; an
// unreadable one gives an empty record and one error line under "ReceivedTables.Load", and so do
// damaged lines (one line for all of them, the rest kept). damaged is set when the file should be
// written again so that its error line is not repeated at every start.
ReceivedTables loadReceivedTables(foundation::Foundation& foundation, bool* damaged = nullptr);
// Replaces the file as a whole (through a temporary file); false when it cannot be written, with an
// error line under "ReceivedTables.Save" when reportFailure is set. The old file then stays.
bool saveReceivedTables(foundation::Foundation& foundation, const ReceivedTables& tables, bool reportFailure = true);

} // namespace relvano::console
