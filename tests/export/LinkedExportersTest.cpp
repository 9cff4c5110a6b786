// The five linked tables against PostgreSQL: looked-up indexes, group counters and their limits,
// amounts in both alignments, standard-portion keys, and rows whose references do not resolve.
#include "ExportDatabase.h"

#include "foundation/Gbk.h"

using namespace relvano::testing;
using namespace Qt::StringLiterals;

namespace {

// The right-aligned amount field, 9 places wide: 1 gives five blanks and 1.00. It is used here
// only with whole and half amounts, so the rounding of QString::number does not come into play.
QString amountRight(double value) {
    return QString::number(value, 'f', 2).rightJustified(9, u' ');
}

// Expects 0 to 99. The padding never cuts, so 100 would give three digits and shift the rest of
// the record.
QString twoDigits(int counter) {
    return QString::number(counter).rightJustified(2, u'0');
}

// An index file built from its entries in writing order (no key written twice).
struct IndexEntries {
    // The two sections grow side by side and are joined in bytes(), INDEX before CODE. Adding
    // 00700 and D7_1 appends 00700=D7_1 to the first and D7_1=00700 to the second. A repeated key
    // would be written again here, while the exporter replaces it; tests with repeated keys
    // therefore spell their files out.
    QString index = u"[INDEX]\r\n"_s;
    QString code = u"[CODE]\r\n"_s;
    void add(const QString& indexKey, const QString& codeKey) {
        index += indexKey + u'=' + codeKey + u"\r\n";
        code += codeKey + u'=' + indexKey + u"\r\n";
    }
    QByteArray bytes() const { return relvano::foundation::toGbk(index + code); }
};

// Gives C1 to C7 the category indexes 01 to 07, so the dish test can use 07 and then 02 and show
// that the number comes from the lookup, not from the order of the dishes.
const QString Categories7 = u"SELECT 'C' || g, 'Cat ' || g FROM generate_series(1, 7) AS g ORDER BY g"_s;

// The queries of these tests make their rows from literals and generate_series, so the empty
// restaurant database that the fixture points to is enough.
class LinkedExportersTest : public ExportFixture {};

TEST_F(LinkedExportersTest, DishesAreNumberedWithinTheirCategoryUpTo100) {
    // Category C7 has 105 dishes and comes before C2. Its first 100 take the counters 00 to 99,
    // which use up the two digits of the index; the last five are left out without failing the
    // run. C2 then starts again at 00, since the counter belongs to the current category. The
    // outer ORDER BY keeps each category together.
    writeQueries(
        {{u"菜品类别表"_s, Categories7},
         {u"菜品表"_s, u"SELECT cat, code, name, price, unit, mnemonic FROM ("
                       u"SELECT 1 AS grp, g AS position, 'C7' AS cat, 'D7_' || g AS code, 'Dish ' || g AS name, "
                       u"g AS price, 'pc' AS unit, 'M' || g AS mnemonic FROM generate_series(1, 105) AS g "
                       u"UNION ALL SELECT 2, g, 'C2', 'D2_' || g, 'Side ' || g, g + 0.5, 'pc', 'S' "
                       u"FROM generate_series(1, 2) AS g) AS d ORDER BY grp, position"_s}});
    EXPECT_TRUE(runExport()) << messageTexts().join(u" | ").toStdString();

    QStringList expected;
    IndexEntries entries;
    for (int row = 1; row <= 100; ++row) {
        const QString dishIndex = u"007"_s + twoDigits(row - 1);
        expected.append(dishIndex + u"07" + padded(u"Dish " + QString::number(row), 20) + amountRight(row) + u"pc  " +
                        padded(u"M" + QString::number(row), 10));
        entries.add(dishIndex, u"D7_" + QString::number(row));
    }
    for (int row = 1; row <= 2; ++row) {
        const QString dishIndex = u"002"_s + twoDigits(row - 1);
        expected.append(dishIndex + u"02" + padded(u"Side " + QString::number(row), 20) + amountRight(row + 0.5) +
                        u"pc  " + padded(u"S"_s, 10));
        entries.add(dishIndex, u"D2_" + QString::number(row));
    }
    // Compares one computed record with a hand-written one, so a slip in the helpers shows up here
    // and is not mistaken for an exporter difference.
    EXPECT_EQ(expected.first(), u"0070007Dish 1                   1.00pc  M1        "_s);
    EXPECT_EQ(dataFile(u"菜品表"_s), records(expected));
    EXPECT_EQ(indexFile(u"菜品表"_s), entries.bytes());
}

TEST_F(LinkedExportersTest, AmountsAreRightAlignedExceptInStandardPortions) {
    // Three column types: a decimal (dishes), single precision (set contents), double (portions).
    const QString dishes = u"SELECT cat, code, name, price, unit, mnemonic FROM (VALUES "
                           u"(1, 'C1', 'D1', '宫保鸡丁', 8, '份', 'GBJD'), "
                           u"(2, 'C1', 'D2', '鱼香肉丝', 12.5, '份', 'YXRS'), "
                           u"(3, 'C1', 'D3', '拍黄瓜', 0.125, '碟', 'PHG')) "
                           u"AS v(position, cat, code, name, price, unit, mnemonic) ORDER BY position"_s;
    // One query serves both the set contents and the recommended contents, because the two parent
    // tables below define the same group code G1. Their data files are therefore expected to be
    // equal too.
    const QString contents = u"SELECT grp, code, name, CAST(amount AS REAL), unit FROM (VALUES "
                             u"(1, 'G1', 'D1', '宫保鸡丁', 8, '份'), "
                             u"(2, 'G1', 'D2', '鱼香肉丝', 12.5, '份'), "
                             u"(3, 'G1', 'D3', '拍黄瓜', 0.125, '碟')) "
                             u"AS v(position, grp, code, name, amount, unit) ORDER BY position"_s;
    // 0.125 is exact in binary, so the decimal, REAL and DOUBLE PRECISION columns all present a
    // true tie between 0.12 and 0.13, and each is expected to round up. The dishes have to be
    // exported for the other tables to find the indexes 00100 to 00102.
    writeQueries({{u"菜品类别表"_s, u"SELECT 'C1', '热菜'"_s},
                  {u"菜品表"_s, dishes},
                  {u"菜品套餐表"_s, u"SELECT 'G1', '午市套餐'"_s},
                  {u"菜品套餐内容表"_s, contents},
                  {u"推荐菜品表"_s, u"SELECT 'G1', '推荐'"_s},
                  {u"推荐菜品内容表"_s, contents},
                  {u"例牌表"_s, u"SELECT a, b, label, CAST(amount AS DOUBLE PRECISION) FROM (VALUES "
                                u"(1, 'D1', 'D2', '大', 8), (2, 'D1', 'D3', '小', 12.5), (3, 'D2', 'D3', '中', 0.125)) "
                                u"AS v(position, a, b, label, amount) ORDER BY position"_s}});
    EXPECT_TRUE(runExport()) << messageTexts().join(u" | ").toStdString();

    EXPECT_EQ(dataFile(u"菜品表"_s), records({u"00100"
                                              "01"
                                              "宫保鸡丁            "
                                              "     8.00"
                                              "份  "
                                              "GBJD      "_s,
                                              u"00101"
                                              "01"
                                              "鱼香肉丝            "
                                              "    12.50"
                                              "份  "
                                              "YXRS      "_s,
                                              u"00102"
                                              "01"
                                              "拍黄瓜              "
                                              "     0.13"
                                              "碟  "
                                              "PHG       "_s}));
    const QByteArray contentRecords = records({u"01"
                                               "00100"
                                               "宫保鸡丁            "
                                               "     8.00"
                                               "份  "_s,
                                               u"01"
                                               "00101"
                                               "鱼香肉丝            "
                                               "    12.50"
                                               "份  "_s,
                                               u"01"
                                               "00102"
                                               "拍黄瓜              "
                                               "     0.13"
                                               "碟  "_s});
    EXPECT_EQ(dataFile(u"菜品套餐内容表"_s), contentRecords);
    EXPECT_EQ(dataFile(u"推荐菜品内容表"_s), contentRecords);
    EXPECT_EQ(
        indexFile(u"菜品套餐内容表"_s),
        QByteArray("[INDEX]\r\n00100=D1\r\n00101=D2\r\n00102=D3\r\n[CODE]\r\nD1=00100\r\nD2=00101\r\nD3=00102\r\n"));
    // Here the amount starts at the left of its 9 places and blanks follow. In the index file
    // below, D3 gets two CODE entries in turn, first D1+小 and then D2+中; the second takes the
    // place of the first, while INDEX keeps all three keys.
    EXPECT_EQ(dataFile(u"例牌表"_s), records({u"00100"
                                              "00101"
                                              "大  "
                                              "8.00     "_s,
                                              u"00100"
                                              "00102"
                                              "小  "
                                              "12.50    "_s,
                                              u"00101"
                                              "00102"
                                              "中  "
                                              "0.13     "_s}));
    // Keys of standard portions: the dish code, '+', the short text; the later CODE entry replaces.
    EXPECT_EQ(indexFile(u"例牌表"_s),
              relvano::foundation::toGbk(
                  u"[INDEX]\r\nD1+大=D2\r\nD1+小=D3\r\nD2+中=D3\r\n[CODE]\r\nD2=D1+大\r\nD3=D2+中\r\n"_s));
}

TEST_F(LinkedExportersTest, ScatteredCategoryIsNumberedAgainAndReplacesItsIndexEntry) {
    // D1 and D3 share category C1, but D2 of C2 stands between them. The counter starts at 00 with
    // each change of category, so D3 gets 00100 a second time. A dish query has to keep the dishes
    // of a category together for the numbers to be unique.
    writeQueries({{u"菜品类别表"_s, u"SELECT 'C1', 'A' UNION ALL SELECT 'C2', 'B'"_s},
                  {u"菜品表"_s, u"SELECT cat, code, code, 1, 'pc', 'm' FROM (VALUES (1, 'C1', 'D1'), (2, 'C2', 'D2'), "
                                u"(3, 'C1', 'D3')) AS v(position, cat, code) ORDER BY position"_s}});
    EXPECT_TRUE(runExport());
    EXPECT_EQ(dataFile(u"菜品表"_s), records({u"00100"
                                              "01"
                                              "D1                  "
                                              "     1.00"
                                              "pc  "
                                              "m         "_s,
                                              u"00200"
                                              "02"
                                              "D2                  "
                                              "     1.00"
                                              "pc  "
                                              "m         "_s,
                                              u"00100"
                                              "01"
                                              "D3                  "
                                              "     1.00"
                                              "pc  "
                                              "m         "_s}));
    // INDEX has one entry for 00100, in which the later D3 has replaced D1. CODE is keyed by dish,
    // so D1 and D3 both stay and point to 00100.
    EXPECT_EQ(indexFile(u"菜品表"_s),
              QByteArray("[INDEX]\r\n00100=D3\r\n00200=D2\r\n[CODE]\r\nD1=00100\r\nD2=00200\r\nD3=00100\r\n"));
}

TEST_F(LinkedExportersTest, SetMealAndRecommendationContentsStopAt100PerGroup) {
    // G1 lists dishes 1 to 120 and G2 only dish 101. Dishes 101 to 120 must have an index of their
    // own for the test to mean anything: otherwise G1 would lose them as unresolved and not
    // because of the limit.
    const QString contents = u"SELECT grp, 'D' || g, 'Dish ' || g, 1, 'pc' FROM ("
                             u"SELECT 1 AS position, 'G1' AS grp, g FROM generate_series(1, 120) AS g "
                             u"UNION ALL SELECT 2, 'G2', 101) AS c ORDER BY position, g"_s;
    // Dishes beyond 100 go into a second category, as one category takes no more than 100. Dish
    // 101 is the first of C2 and gets 00200, and dish 120 gets 00219.
    writeQueries({{u"菜品类别表"_s, u"SELECT 'C1', 'A' UNION ALL SELECT 'C2', 'B'"_s},
                  {u"菜品表"_s, u"SELECT CASE WHEN g <= 100 THEN 'C1' ELSE 'C2' END, 'D' || g, 'Dish ' || g, 1, 'pc', "
                                u"'m' FROM generate_series(1, 120) AS g ORDER BY g"_s},
                  {u"菜品套餐表"_s, u"SELECT 'G1', 'Set 1' UNION ALL SELECT 'G2', 'Set 2'"_s},
                  {u"菜品套餐内容表"_s, contents},
                  {u"推荐菜品表"_s, u"SELECT 'G1', 'Rec 1' UNION ALL SELECT 'G2', 'Rec 2'"_s},
                  {u"推荐菜品内容表"_s, contents}});
    EXPECT_TRUE(runExport()) << messageTexts().join(u" | ").toStdString();

    QStringList expected;
    IndexEntries entries;
    for (int row = 1; row <= 100; ++row) {
        const QString dishIndex = u"001"_s + twoDigits(row - 1);
        expected.append(u"01" + dishIndex + padded(u"Dish " + QString::number(row), 20) + u"     1.00pc  ");
        entries.add(dishIndex, u"D" + QString::number(row));
    }
    // G2 is a new group, so its first row is written although G1 has reached its limit. Dish 101,
    // left out of G1, enters the index through this row.
    expected.append(u"02"
                    "00200"
                    "Dish 101                 1.00pc  "_s);
    entries.add(u"00200"_s, u"D101"_s);
    for (const QString& stem : {u"菜品套餐内容表"_s, u"推荐菜品内容表"_s}) {
        SCOPED_TRACE(stem.toStdString());
        EXPECT_EQ(dataFile(stem), records(expected));
        EXPECT_EQ(indexFile(stem), entries.bytes());
    }
}

TEST_F(LinkedExportersTest, DiningTablesCarryTheirAreaIndexTwice) {
    // A record is the area index, the table index and a name of 8 bytes, and the table index
    // begins with the area index again: the first table of area 01 gives 01, 0100 and the name. A2
    // comes first, so its table leads the data file; A1 has 101 tables, of which the last is left
    // out.
    writeQueries(
        {{u"区域表"_s, u"SELECT 'A1', '大厅' UNION ALL SELECT 'A2', '包间'"_s},
         {u"桌台表"_s, u"SELECT area, code, name FROM ("
                       u"SELECT 1 AS position, 0 AS g, 'A2' AS area, 'V1' AS code, '1号桌' AS name "
                       u"UNION ALL SELECT 2, g, 'A1', 'T' || g, 'Table ' || g FROM generate_series(1, 101) AS g"
                       u") AS t ORDER BY position, g"_s}});
    EXPECT_TRUE(runExport()) << messageTexts().join(u" | ").toStdString();

    QStringList expected{u"02"
                         "0200"
                         "1号桌   "_s};
    IndexEntries entries;
    entries.add(u"0200"_s, u"V1"_s);
    for (int row = 1; row <= 100; ++row) {
        expected.append(u"01" + (u"01" + twoDigits(row - 1)) + padded(u"Table " + QString::number(row), 8));
        entries.add(u"01" + twoDigits(row - 1), u"T" + QString::number(row));
    }
    // Row 100 has counter 99, and its name "Table 100" loses the last digit to the 8 byte field.
    // Row 10 shows the same name uncut, with the table index 0109.
    EXPECT_EQ(expected.last(), u"010199Table 10"_s);
    EXPECT_EQ(dataFile(u"桌台表"_s), records(expected));
    EXPECT_EQ(indexFile(u"桌台表"_s), entries.bytes());
}

TEST_F(LinkedExportersTest, RowsWithUnresolvedReferencesAreLeftOutAndCounted) {
    // Each child query mixes good rows with rows naming a code that has no index. CX and AX miss
    // their parent. The set contents lose one row for dish D2, which was itself left out, and one
    // for the set SX; the portions lose one row for D2 and one for DX. The run still succeeds,
    // because the parent tables themselves were written.
    writeQueries(
        {{u"菜品类别表"_s, u"SELECT 'C1', 'A'"_s},
         {u"菜品表"_s, u"SELECT cat, code, code, 1, 'pc', 'm' FROM (VALUES (1, 'C1', 'D1'), (2, 'C1', 'D3'), "
                       u"(3, 'CX', 'D2')) AS v(position, cat, code) ORDER BY position"_s},
         {u"菜品套餐表"_s, u"SELECT 'S1', 'Set'"_s},
         {u"菜品套餐内容表"_s, u"SELECT grp, code, code, 2, 'pc' FROM (VALUES (1, 'S1', 'D1'), (2, 'S1', 'D2'), "
                               u"(3, 'SX', 'D1')) AS v(position, grp, code) ORDER BY position"_s},
         {u"区域表"_s, u"SELECT 'A1', 'Hall'"_s},
         {u"桌台表"_s, u"SELECT area, code, code FROM (VALUES (1, 'A1', 'T1'), (2, 'AX', 'T2')) "
                       u"AS v(position, area, code) ORDER BY position"_s},
         {u"例牌表"_s, u"SELECT a, b, 'L', 3 FROM (VALUES (1, 'D1', 'D3'), (2, 'D1', 'D2'), (3, 'DX', 'D1')) "
                       u"AS v(position, a, b) ORDER BY position"_s}});
    EXPECT_TRUE(runExport()) << messageTexts().join(u" | ").toStdString();

    EXPECT_EQ(dataFile(u"菜品表"_s), records({u"00100"
                                              "01"
                                              "D1                  "
                                              "     1.00"
                                              "pc  "
                                              "m         "_s,
                                              u"00101"
                                              "01"
                                              "D3                  "
                                              "     1.00"
                                              "pc  "
                                              "m         "_s}));
    EXPECT_EQ(indexFile(u"菜品表"_s),
              QByteArray("[INDEX]\r\n00100=D1\r\n00101=D3\r\n[CODE]\r\nD1=00100\r\nD3=00101\r\n"));
    EXPECT_EQ(dataFile(u"菜品套餐内容表"_s), records({u"01"
                                                      "00100"
                                                      "D1                  "
                                                      "     2.00"
                                                      "pc  "_s}));
    EXPECT_EQ(indexFile(u"菜品套餐内容表"_s), QByteArray("[INDEX]\r\n00100=D1\r\n[CODE]\r\nD1=00100\r\n"));
    EXPECT_EQ(dataFile(u"桌台表"_s), records({u"01"
                                              "0100"
                                              "T1      "_s}));
    EXPECT_EQ(dataFile(u"例牌表"_s), records({u"00100"
                                              "00101"
                                              "L   "
                                              "3.00     "_s}));
    EXPECT_EQ(indexFile(u"例牌表"_s), QByteArray("[INDEX]\r\nD1+L=D3\r\n[CODE]\r\nD3=D1+L\r\n"));

    const QStringList events = folder.eventLog();
    const auto eventOf = [&](const QString& exporter) {
        // The blanks after the name keep get_Dish from matching get_DishSet as well. Without an
        // entry the result is empty, which the last check uses for an exporter whose query gave no
        // rows.
        return events.filter(u"Event Module:mdl_CreateTXT." + exporter + u"      Event Description:").join(u'\n');
    };
    EXPECT_TRUE(eventOf(u"get_Dish"_s).endsWith(u"1行未生成：所引用的编码在“菜品类别表.ini”中没有索引"))
        << events.join(u'\n').toStdString();
    EXPECT_TRUE(
        eventOf(u"get_DishSet"_s).endsWith(u"2行未生成：所引用的编码在“菜品表.ini”、“菜品套餐表.ini”中没有索引"));
    EXPECT_TRUE(eventOf(u"get_Desk"_s).endsWith(u"1行未生成：所引用的编码在“区域表.ini”中没有索引"));
    EXPECT_TRUE(eventOf(u"get_LP"_s).endsWith(u"2行未生成：所引用的编码在“菜品表.ini”中没有索引"));
    EXPECT_TRUE(eventOf(u"get_Recommend"_s).isEmpty());
}

TEST_F(LinkedExportersTest, LookupIntoAMissingIndexFileCreatesIt) {
    writeQueries({{u"菜品表"_s, u"SELECT cat, code, code, 1, 'pc', 'm' FROM (VALUES (1, 'C1', 'D1'), (2, 'C2', 'D2')) "
                                u"AS v(position, cat, code) ORDER BY position"_s}});
    // writeQueries has just written a default query for the category table. Removing the file
    // afterwards makes that table fail, so the dish table finds no index file to look in.
    QFile::remove(folder.path(u"SQL/菜品类别表.sql"_s));
    folder.writeFile(u"TXT/菜品表.TXT"_s, "old dishes\r\n");
    EXPECT_FALSE(runExport());
    // The first lookup, for C1, finds no file and creates it with an empty entry. The second, for
    // C2, finds the file and adds nothing, so C1 stays the only key.
    EXPECT_EQ(indexFile(u"菜品类别表"_s), QByteArray("[CODE]\r\nC1=\r\n"));
    EXPECT_FALSE(hasIndexFile(u"菜品表"_s));
    // Every dish was left out because the category table failed in this run: the dish table fails
    // too rather than replacing the old file with an empty one.
    EXPECT_EQ(failedTables(), (QStringList{u"菜品类别表"_s, u"菜品表"_s}));
    EXPECT_EQ(dataFile(u"菜品表"_s), QByteArray("old dishes\r\n"));
}

TEST_F(LinkedExportersTest, MoreThan32767RowsInOneGroupFailTheTable) {
    // The counter goes on past the 100 rows that are written and holds at most 32767, the largest
    // signed 16-bit number. The query returns one row more, all in C1, and that row fails the
    // whole table.
    writeQueries({{u"菜品类别表"_s, u"SELECT 'C1', 'A'"_s},
                  {u"菜品表"_s, u"SELECT 'C1', 'D' || g, 'x', 1, 'pc', 'm' FROM generate_series(1, 32768) AS g "
                                u"ORDER BY g"_s}});
    folder.writeFile(u"TXT/菜品表.TXT"_s, "old dishes\r\n");
    EXPECT_FALSE(runExport());
    EXPECT_EQ(failedTables(), QStringList{u"菜品表"_s});
    EXPECT_TRUE(messageTexts().first().contains(u"mdl_CreateTXT.get_Dish\n\rError Number:6\n\r"));
    EXPECT_EQ(dataFile(u"菜品表"_s), QByteArray("old dishes\r\n"));
    // Index entries reach the file before the overflow, so the 100 numbered dishes are there
    // although the table failed later. The data file, in contrast, keeps its old text as checked
    // above.
    IndexEntries entries;
    for (int row = 1; row <= 100; ++row)
        entries.add(u"001"_s + twoDigits(row - 1), u"D" + QString::number(row));
    EXPECT_EQ(indexFile(u"菜品表"_s), entries.bytes());
}

} // namespace
