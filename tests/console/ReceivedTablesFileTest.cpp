// The record of what each PDA received whole, as a file: written sorted and read back the same;
// every kind of damaged line is skipped and counted while the good lines around it still count.
#include "console/ReceivedTablesFile.h"
#include "support/PrintQString.h"

#include <gtest/gtest.h>

using namespace relvano::console;
using namespace Qt::StringLiterals;

namespace {

const QByteArray Digest1 = QByteArray(32, '\x11');
const QByteArray Digest2 = QByteArray::fromHex("00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff");
const QByteArray Hex1 = Digest1.toHex();

TEST(ReceivedTablesFile, WrittenSortedAndReadBackTheSame) {
    ReceivedTables tables;
    tables[{7, u"菜品表"_s}] = Digest1;
    tables[{-3, u"客户要求表"_s}] = Digest2;
    tables[{7, u"菜品类别表"_s}] = Digest2;
    const QByteArray bytes = formatReceivedTables(tables);
    EXPECT_EQ(bytes, "relvano received tables 1\n-3\t客户要求表\t" + Digest2.toHex() + "\n7\t菜品类别表\t" +
                         Digest2.toHex() + "\n7\t菜品表\t" + Hex1 + "\n");
    const ReceivedTablesRead read = parseReceivedTables(bytes);
    EXPECT_EQ(read.damagedLines, 0);
    EXPECT_EQ(read.tables, tables);
    EXPECT_EQ(parseReceivedTables(formatReceivedTables({})).tables, ReceivedTables{});
}

TEST(ReceivedTablesFile, DamagedLinesAreSkippedAndCounted) {
    const QByteArray good = "7\t菜品表\t" + Hex1 + "\n";
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"two fields", "7\t菜品表\n"},
        {"four fields", "7\t菜品表\t" + Hex1 + "\tx\n"},
        {"PDA not a number", "x7\t菜品表\t" + Hex1 + "\n"},
        {"PDA beyond 16 bits", "32768\t菜品表\t" + Hex1 + "\n"},
        {"PDA minus zero", "-0\t菜品表\t" + Hex1 + "\n"},
        {"empty table", "7\t\t" + Hex1 + "\n"},
        {"table not UTF-8", "7\t\xff\xfe\t" + Hex1 + "\n"},
        {"digest short", "7\t菜品表\t" + Hex1.left(62) + "\n"},
        {"digest in capitals", "7\t菜品表\t" + Hex1.toUpper().replace('1', 'A') + "\n"},
        {"the same PDA and table again", good},
    };
    for (const auto& [name, damaged] : cases) {
        SCOPED_TRACE(name);
        const ReceivedTablesRead read =
            parseReceivedTables(QByteArray(ReceivedTablesHeader) + "\n" + good + damaged + "5\t菜品表\t" + Hex1 + "\n");
        EXPECT_EQ(read.damagedLines, 1);
        ReceivedTables expected;
        expected[{7, u"菜品表"_s}] = Digest1;
        expected[{5, u"菜品表"_s}] = Digest1;
        EXPECT_EQ(read.tables, expected);
    }
    // A last line without its line end was cut short while it was written.
    const ReceivedTablesRead cut =
        parseReceivedTables(QByteArray(ReceivedTablesHeader) + "\n" + good + "3\t菜品表\t" + Hex1);
    EXPECT_EQ(cut.damagedLines, 1);
    EXPECT_EQ(cut.tables.size(), 1u);
    // A wrong first line counts once; the lines after it still count.
    const ReceivedTablesRead other = parseReceivedTables("relvano received tables 2\n" + good);
    EXPECT_EQ(other.damagedLines, 1);
    EXPECT_EQ(other.tables.size(), 1u);
    EXPECT_EQ(parseReceivedTables(QByteArray()).damagedLines, 1);
}

} // namespace
