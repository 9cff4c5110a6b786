// The eight simple list tables against PostgreSQL: limits, name widths, codes, empty results,
// and what a failing table leaves behind.
#include "ExportDatabase.h"

#include "foundation/Gbk.h"

using namespace relvano::testing;
using namespace Qt::StringLiterals;

namespace {

// Each row expects as many records as the query returns, cut off at the table's last index. With
// first 1 and two digits, 120 rows give 01 to 99. 做法表 starts at 900, so 101 rows give 900 to 999,
// which is 100 records. For 客户要求表 the last index is 899 although three digits could hold more, so
// the limit can't be worked out from digits alone.
struct LimitCase {
    const char16_t* stem;
    int rows;         // rows the query returns
    int digits;       // width of the running index
    int first;        // first index
    int written;      // records expected
    bool thirdColumn; // cooking methods: column 2 as text in 9 bytes
};

class ListExportersTest : public ExportFixture {};

TEST_F(ListExportersTest, StopsAtTheLastIndexOfEachTable) {
    const LimitCase cases[] = {
        {u"菜品类别表", 120, 2, 1, 99, false},  {u"菜品类别表", 99, 2, 1, 99, false},
        {u"菜品套餐表", 100, 2, 1, 99, false},  {u"推荐菜品表", 3, 2, 1, 3, false},
        {u"退菜理由表", 100, 2, 1, 99, false},  {u"区域表", 99, 2, 1, 99, false},
        {u"客户要求表", 900, 3, 1, 899, false}, {u"整单要求表", 1000, 3, 1, 999, false},
        {u"做法表", 101, 3, 900, 100, true},
    };
    for (const LimitCase& c : cases) {
        const QString stem = QString::fromUtf16(c.stem);
        SCOPED_TRACE(stem.toStdString() + " with " + std::to_string(c.rows) + " rows");
        // The loop runs several exports in one fixture. Without the clear, the texts printed on a
        // failure would include boxes from earlier cases.
        folder.console.messages.clear();
        // Codes run backwards so that the index visibly follows the rows, not the codes.
        writeQueries({{stem, QStringLiteral("SELECT 'K' || (5000 - g), 'Name ' || g%1 FROM generate_series(1, %2) AS g "
                                            "ORDER BY g")
                                 .arg(c.thirdColumn ? QStringLiteral(", g * 0.5") : QString())
                                 .arg(c.rows)}});
        EXPECT_TRUE(runExport()) << messageTexts().join(u" | ").toStdString();

        QStringList expected;
        QString indexSection = u"[INDEX]\r\n"_s;
        QString codeSection = u"[CODE]\r\n"_s;
        for (int row = 1; row <= c.written; ++row) {
            // The first row gets first itself, hence the minus 1: row 1 of 做法表 is 900, row 5 of
            // 客户要求表 is 005.
            const QString index = QString::number(c.first + row - 1).rightJustified(c.digits, u'0');
            // Mirrors 'K' || (5000 - g) in the query. With at most 1000 rows the codes run from
            // K4999 down to K4000, so they stay distinct and the code section gets one line per
            // record.
            const QString code = u'K' + QString::number(5000 - row);
            QString record = index + padded(u"Name " + QString::number(row), 20);
            // g * 0.5 is a numeric, which PostgreSQL prints with one decimal: row 2 comes as 1.0
            // and row 3 as 1.5. The record is expected to hold 1 and 1.5, so a trailing .0 must be
            // dropped while the leading zero of 0.5 in row 1 stays.
            if (c.thirdColumn)
                record += padded(row % 2 == 0 ? QString::number(row / 2) : QString::number(row / 2) + u".5", 9);
            expected.append(record);
            indexSection += index + u'=' + code + u"\r\n";
            codeSection += code + u'=' + index + u"\r\n";
        }
        EXPECT_EQ(dataFile(stem), records(expected));
        // Rows add to both sections, yet the file holds the whole index section before the code
        // section, so the two are gathered apart and joined here. Latin-1 is enough because
        // indexes and codes are plain ASCII.
        EXPECT_EQ(indexFile(stem), (indexSection + codeSection).toLatin1());
    }
}

TEST_F(ListExportersTest, NamesAreCutAndPaddedInGbkBytes) {
    // The doubled backslashes leave \r\n for PostgreSQL to turn into a line break inside the E''
    // string. A real break here would spread the query over two lines, which
    // QueriesThatCannotRunFailTheTable lists as a failure.
    writeQueries({{u"菜品类别表"_s, u"SELECT code, name FROM (VALUES "
                                    u"(1, 'N20', 'abcdefghijklmnopqrst'), "
                                    u"(2, 'N10', '一二三四五六七八九十'), "
                                    u"(3, 'N11', '一二三四五六七八九十百'), "
                                    u"(4, 'NA10', 'A一二三四五六七八九十'), "
                                    u"(5, 'NCRLF', E'鱼香\\r\\n肉丝'), "
                                    u"(6, 'N26', 'abcdefghijklmnopqrstuvwxyz'), "
                                    u"(7, 'NEMPTY', '')"
                                    u") AS v(position, code, name) ORDER BY position"_s}});
    EXPECT_TRUE(runExport()) << messageTexts().join(u" | ").toStdString();
    // A Chinese character takes two bytes in GBK, so ten fill the 20 bytes and the eleventh in row
    // 03 is cut. Row 04 needs 1 + 20 bytes; its tenth character would be split, so nine remain (19
    // bytes) and one blank fills up. Row 05 loses its CR and LF before padding: 8 bytes and 12
    // blanks. An empty name still gives a record, made of 20 blanks.
    EXPECT_EQ(dataFile(u"菜品类别表"_s), records({
                                             u"01abcdefghijklmnopqrst"_s,
                                             u"02一二三四五六七八九十"_s,
                                             u"03一二三四五六七八九十"_s,
                                             u"04A一二三四五六七八九 "_s,
                                             u"05鱼香肉丝            "_s,
                                             u"06abcdefghijklmnopqrst"_s,
                                             u"07                    "_s,
                                         }));
}

// Texts around and beyond the 255 characters a row's fetch hands over in one piece arrive whole.
TEST_F(ListExportersTest, LongTextsArriveWhole) {
    // Must match the VALUES list in the query, in the same order, and the row count of the loop
    // below.
    const int lengths[] = {254, 255, 256, 1000};
    writeQueries({{u"退菜理由表"_s, u"SELECT lpad(n::text, n, 'C'), repeat('名', n) FROM (VALUES (254), (255), (256), "
                                    u"(1000)) AS v(n) ORDER BY n"_s}});
    EXPECT_TRUE(runExport()) << messageTexts().join(u" | ").toStdString();
    QStringList expected;
    QByteArray indexSection = "[INDEX]\r\n";
    QByteArray codeSection = "[CODE]\r\n";
    for (int row = 1; row <= 4; ++row) {
        const int length = lengths[row - 1];
        // Same result as lpad in the query: 254 becomes 251 times C followed by 254. The digits
        // stand at the end, so a text that lost its tail would show at once.
        const QByteArray code = QByteArray::number(length).rightJustified(length, 'C');
        const QByteArray index = QByteArray::number(row).rightJustified(2, '0');
        // The name is cut to ten characters, 20 bytes, whatever its length; the code goes into the
        // index file at full length.
        expected.append(QString::fromLatin1(index) + QString(10, QChar(u'名')));
        indexSection += index + '=' + code + "\r\n";
        codeSection += code + '=' + index + "\r\n";
    }
    EXPECT_EQ(dataFile(u"退菜理由表"_s), records(expected));
    EXPECT_EQ(indexFile(u"退菜理由表"_s), indexSection + codeSection);
}

TEST_F(ListExportersTest, DuplicateCodesGiveTwoRecordsAndTheLaterIndexWins) {
    writeQueries({{u"退菜理由表"_s, u"SELECT code, name FROM (VALUES (1, 'A', '甲'), (2, 'B', '乙'), (3, 'A', '丙')) "
                                    u"AS v(position, code, name) ORDER BY position"_s}});
    EXPECT_TRUE(runExport());
    EXPECT_EQ(dataFile(u"退菜理由表"_s),
              records({u"01甲                  "_s, u"02乙                  "_s, u"03丙                  "_s}));
    // The index section has a key per row, so both rows with code A stay. In the code section the
    // third row finds A already there and replaces 01 with 03 in place, which is why A still
    // stands before B.
    EXPECT_EQ(indexFile(u"退菜理由表"_s), QByteArray("[INDEX]\r\n01=A\r\n02=B\r\n03=A\r\n[CODE]\r\nA=03\r\nB=02\r\n"));
}

TEST_F(ListExportersTest, EmptyResultWritesTwoBytesAndNoIndexFile) {
    writeQueries({{u"区域表"_s, u"SELECT code, name FROM dining_area"_s}});
    // An older file with a record is put there first, so that the check shows it being replaced
    // and not just left alone.
    folder.writeFile(u"TXT/区域表.TXT"_s, "01old area          \r\n");
    EXPECT_TRUE(runExport());
    // No rows is a success, not a failure: the data file is reduced to a bare line end, and no
    // index file appears because there was no entry to write.
    EXPECT_EQ(dataFile(u"区域表"_s), QByteArray("\r\n"));
    EXPECT_FALSE(hasIndexFile(u"区域表"_s));
}

TEST_F(ListExportersTest, NullInTheLastRowKeepsTheOldFileAndTheEarlierEntries) {
    // The bad row comes last on purpose: two good rows have already been handled when the NULL
    // name stops the table.
    writeQueries({{u"菜品类别表"_s, u"SELECT code, name FROM (VALUES (1, 'A', 'x'), (2, 'B', 'y'), (3, 'C', NULL)) "
                                    u"AS v(position, code, name) ORDER BY position"_s}});
    const QByteArray old = "01old                 \r\n";
    folder.writeFile(u"TXT/菜品类别表.TXT"_s, old);
    EXPECT_FALSE(runExport());
    EXPECT_EQ(dataFile(u"菜品类别表"_s), old);
    // Data file and index file are not kept in step on failure. The entries of A and B are written
    // although the records they point to never reach the data file.
    EXPECT_EQ(indexFile(u"菜品类别表"_s), QByteArray("[INDEX]\r\n01=A\r\n02=B\r\n[CODE]\r\nA=01\r\nB=02\r\n"));
    const QStringList texts = messageTexts();
    // Fatal, because the lines below index into the list. The three boxes are the error, the
    // failed file and the closing message, which appears even though the run returned false.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(folder.console.messages[0].title, u"Prompt "_s);
    // The boxes break lines with LF before CR, the reverse of the usual order, and the text must
    // match exactly.
    EXPECT_TRUE(texts[0].startsWith(u"Error Module:mdl_CreateTXT.get_DishType\n\rError Number:94\n\r"))
        << texts[0].toStdString();
    EXPECT_EQ(texts[1], u"生成“菜品类别表.TXT”失败！"_s);
    EXPECT_EQ(folder.console.messages[1].title, u"Relvano"_s);
    EXPECT_EQ(texts[2], u"生成完毕！"_s);
    const QStringList errors = folder.errorLog();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains(u"Error Module:mdl_CreateTXT.get_DishType      Error Number: 94"))
        << errors[1].toStdString();
}

TEST_F(ListExportersTest, QueriesThatCannotRunFailTheTable) {
    struct Case {
        const char* what;
        // Null and empty differ here: QByteArray() means that no file is written, QByteArray("")
        // means a file of zero bytes, and the two expect different error numbers.
        QByteArray queryFile; // null: no file
        int number;           // error number in the box; 0: the driver's own number
    };
    const Case cases[] = {
        {"missing query file", QByteArray(), 53},
        {"empty query file", QByteArray(""), 62},
        {"query continued on a second CR LF line", QByteArray("SELECT code,\r\nname FROM return_reason\r\n"), 0},
        {"unknown table", QByteArray("SELECT code, name FROM no_such_table\r\n"), 0},
        {"too few columns", QByteArray("SELECT 'A'\r\n"), -2147467259},
        {"binary name", QByteArray("SELECT 'A', CAST('x' AS BYTEA)\r\n"), 13},
    };
    const QByteArray old = "old reasons\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.console.messages.clear();
        writeQueries({});
        // Has to follow writeQueries, so that the case with a null queryFile really finds no file
        // for this table.
        QFile::remove(folder.path(u"SQL/退菜理由表.sql"_s));
        if (!c.queryFile.isNull())
            folder.writeFile(u"SQL/退菜理由表.sql"_s, c.queryFile);
        // Written anew for each case, so that each one proves by itself that a failing table
        // leaves the old data file untouched.
        folder.writeFile(u"TXT/退菜理由表.TXT"_s, old);
        EXPECT_FALSE(runExport());
        EXPECT_EQ(dataFile(u"退菜理由表"_s), old);
        // Equality with a one-element list also checks that the failure stays within this table
        // and the others still go through.
        EXPECT_EQ(failedTables(), QStringList{u"退菜理由表"_s});
        // value(0) gives an empty string when there was no box, so the check below fails cleanly
        // instead of reading past the end.
        const QString box = messageTexts().value(0);
        EXPECT_TRUE(box.startsWith(u"Error Module:mdl_CreateTXT.get_BackReason\n\r")) << box.toStdString();
        if (c.number != 0) {
            // The line break after the number is part of the search, so 53 can't be matched by a
            // longer number that starts with 53.
            EXPECT_TRUE(box.contains(u"Error Number:" + QString::number(c.number) + u"\n\r")) << box.toStdString();
        }
    }
}

} // namespace
