// Fields of the menu data records: widths in GBK bytes, amounts, number texts, query files.
#include "export/RecordFormat.h"
#include "export/TableExporter.h"
#include "foundation/Gbk.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QFile>

using namespace relvano::exports;
using relvano::foundation::toGbk;

namespace {

// Both texts are UTF-16 literals, so a row can hold Chinese characters and an emoji; they end at
// the first NUL.
struct AlignCase {
    const char16_t* text;
    Alignment alignment;
    int width;
    const char16_t* expected; // written in the field, as text; its GBK length is the width
};

// Line ends go before the text is measured: "a\r\n\r\nb" has six bytes but becomes "ab" and fits
// width 3 with one blank. Cutting first would leave just "a". Alignment matters while the text is
// shorter than the field; a cut text gets its blank at the end under either alignment.
TEST(AlignStringTest, FitsEveryTextIntoExactlyTheWidthInGbkBytes) {
    const AlignCase cases[] = {
        {u"", Alignment::Left, 4, u"    "},
        {u"ab", Alignment::Left, 4, u"ab  "},
        {u"ab", Alignment::Right, 4, u"  ab"},
        {u"abcdefghijklmnopqrst", Alignment::Left, 20, u"abcdefghijklmnopqrst"},   // 20 ASCII letters
        {u"abcdefghijklmnopqrstuv", Alignment::Left, 20, u"abcdefghijklmnopqrst"}, // cut to 20
        {u"宫保鸡丁宫保鸡丁宫保", Alignment::Left, 20, u"宫保鸡丁宫保鸡丁宫保"},   // 10 characters: 20 bytes
        {u"宫保鸡丁宫保鸡丁宫保鸡", Alignment::Left, 20, u"宫保鸡丁宫保鸡丁宫保"}, // 11 characters: first 10
        {u"A宫保鸡丁宫保鸡丁宫保", Alignment::Left, 20, u"A宫保鸡丁宫保鸡丁宫 "},  // 21 bytes: 19 and a blank
        {u"A宫保鸡丁宫保鸡丁宫保", Alignment::Right, 20, u"A宫保鸡丁宫保鸡丁宫 "}, // cut text is padded after
        {u"鱼香\r\n肉丝", Alignment::Left, 10, u"鱼香肉丝  "},                     // CR LF removed
        {u"a\rb\nc", Alignment::Left, 6, u"a\rb\nc "},                             // lone CR, LF stay
        {u"a\r\n\r\nb", Alignment::Left, 3, u"ab "},
        {u"8.00", Alignment::Right, 9, u"     8.00"},
        {u"8.00", Alignment::Left, 9, u"8.00     "},
        {u"份", Alignment::Left, 4, u"份  "},
        {u"大", Alignment::Left, 1, u" "},   // a two-byte character never fits one byte
        {u"€x", Alignment::Left, 2, u"€x"},  // 0x80 is the euro sign: one byte
        {u"😀b", Alignment::Left, 3, u"?b "}, // not in GBK: one '?'
    };
    for (const AlignCase& c : cases) {
        const QByteArray field = AlignString(QString::fromUtf16(c.text), c.alignment, c.width);
        EXPECT_EQ(field, toGbk(QString::fromUtf16(c.expected))) << QString::fromUtf16(c.text).toStdString();
        // Checks the width apart from the expected text: a row with an expected text of the wrong
        // length would otherwise pass if AlignString made the same mistake.
        EXPECT_EQ(field.size(), c.width) << QString::fromUtf16(c.text).toStdString();
    }
    // Width 0 is a real width, not "no limit": the text is cut to nothing.
    EXPECT_TRUE(AlignString(QStringLiteral("x"), Alignment::Left, 0).isEmpty());
}

TEST(RepeatStringTest, JoinsCopiesAndGivesEmptyTextForNoCount) {
    EXPECT_EQ(RepeatString(QStringLiteral("ab"), 3), QStringLiteral("ababab"));
    EXPECT_EQ(RepeatString(QStringLiteral("ab"), 0), QString());
    // A negative count acts like 0, so a count computed as width minus length, such as 3 - 5 = -2,
    // needs no guard.
    EXPECT_EQ(RepeatString(QStringLiteral("ab"), -2), QString());
    EXPECT_EQ(RepeatString(QByteArrayLiteral(" "), 5), QByteArrayLiteral("     "));
}

TEST(ZeroPaddedTest, PadsToTheWidthOnly) {
    EXPECT_EQ(zeroPadded(1, 2), "01");
    EXPECT_EQ(zeroPadded(7, 3), "007");
    EXPECT_EQ(zeroPadded(900, 3), "900");
    EXPECT_EQ(zeroPadded(0, 2), "00");
    // The width is a minimum: a longer number widens the field and keeps its digits.
    EXPECT_EQ(zeroPadded(123, 2), "123");
}

// The 32-digit row rules out a conversion through double, which keeps about 17 digits. An exponent
// moves the point: 1.5E+3 becomes 1500. A zero loses its sign.
TEST(NumberTextTest, WritesPlainDecimalsWithoutTrailingZeros) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.50", "12.5"}, {"8.00", "8"},
        {"7", "7"},        {"-0.50", "-0.5"},
        {"0.00", "0"},     {"-0", "0"},
        {"+7", "7"},       {" 12.5 ", "12.5"},
        {"007", "7"},      {".5", "0.5"},
        {"5.", "5"},       {"1.5E+3", "1500"},
        {"1e-3", "0.001"}, {"12.5000", "12.5"},
        {"100", "100"},    {"123456789012345678901234567890.10", "123456789012345678901234567890.1"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(normalizedNumberText(QString::fromLatin1(text)), QString::fromLatin1(expected)) << text;
    // "NaN", "Infinity" and "0x10" are listed because common number parsers accept them. "1e99999"
    // is well formed, but as a plain decimal it would need 100000 digits.
    for (const char* bad : {"", " ", "abc", "1.2.3", "1e", "--1", "NaN", "Infinity", "1,5", "0x10", "1e99999"})
        EXPECT_FALSE(normalizedNumberText(QString::fromLatin1(bad)).has_value()) << bad;
}

// The text is first read in the given precision, then the shortest decimal that reads back as the
// same value is rounded. As a double, 2.675 lies slightly below 2.675, yet its shortest text is
// "2.675", which gives 2.68; rounding the binary value would give 2.67.
TEST(AmountTest, RoundsTheShortestDecimalHalfAwayFromZero) {
    struct Case {
        const char* text;
        AmountPrecision precision;
        const char* expected;
    };
    // Single precision shows in the large values. Near 1234567 floats are 0.125 apart, so
    // 1234567.89 is held as 1234567.875, with shortest text 1234567.9. 16777217 is 2^24 + 1, which
    // a float cannot hold, so it becomes 16777216. A result that rounds to zero drops its minus
    // sign.
    const Case cases[] = {
        {"8", AmountPrecision::Single, "8.00"},
        {"12.5", AmountPrecision::Single, "12.50"},
        {"0.125", AmountPrecision::Single, "0.13"},
        {"0.145", AmountPrecision::Single, "0.15"}, // 0.145 in binary is below .145: decimal digits decide
        {"0.145", AmountPrecision::Double, "0.15"},
        {"2.675", AmountPrecision::Double, "2.68"},
        {"-0.125", AmountPrecision::Single, "-0.13"},
        {"-0.004", AmountPrecision::Double, "0.00"},
        {"0", AmountPrecision::Double, "0.00"},
        {"99.995", AmountPrecision::Double, "100.00"},
        {"1234567.89", AmountPrecision::Single, "1234567.90"}, // single precision: shortest text 1234567.9
        {"1234567.89", AmountPrecision::Double, "1234567.89"},
        {"16777217", AmountPrecision::Single, "16777216.00"},
        {" 3.5 ", AmountPrecision::Single, "3.50"},
        {"1e-50", AmountPrecision::Single, "0.00"},
        {"0.005", AmountPrecision::Double, "0.01"},
        {"-0.005", AmountPrecision::Double, "-0.01"},
        {"0.001", AmountPrecision::Single, "0.00"},
        {"12345.675", AmountPrecision::Single, "12345.68"}, // 8 digits: through single precision first
        {"-8", AmountPrecision::Double, "-8.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatAmount(QString::fromLatin1(c.text), c.precision), QString::fromLatin1(c.expected)) << c.text;
    // 1e40 is a number but lies above the float limit of about 3.4e38, so there is no result. Too
    // small a value, as 1e-50 above, becomes 0.00 instead.
    for (const char* bad : {"", "abc", "1e40"})
        EXPECT_FALSE(formatAmount(QString::fromLatin1(bad), AmountPrecision::Single).has_value()) << bad;
}

TEST(AmountTest, FloatsAreWrittenWithTheirShortestText) {
    // The float must be handled as a float: widened to double, 0.1f would read
    // 0.10000000149011612.
    EXPECT_EQ(shortestText(0.1f), QStringLiteral("0.1"));
    EXPECT_EQ(shortestText(0.1), QStringLiteral("0.1"));
    // Large values are written out in full, without an exponent.
    EXPECT_EQ(shortestText(1e20), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(shortestText(-2.5f), QStringLiteral("-2.5"));
    EXPECT_EQ(shortestText(3.0), QStringLiteral("3"));
}

TEST(QueryFileTest, UsesTheGbkTextUpToTheFirstCarriageReturn) {
    QTemporaryDir folder;
    // Each call overwrites the same file; it is closed before reading so that the buffered bytes
    // are on disk.
    const auto queryOf = [&](const QByteArray& bytes) {
        const QString path = folder.filePath(QStringLiteral("q.sql"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        return readQueryFile(path);
    };
    // With CR LF line ends just the first line counts, while the LF file below is kept whole, line
    // ends included.
    EXPECT_EQ(queryOf("SELECT a\r\nFROM t\r\n"), QStringLiteral("SELECT a"));
    EXPECT_EQ(queryOf("SELECT a\nFROM t\n"), QStringLiteral("SELECT a\nFROM t\n"));
    EXPECT_EQ(queryOf("SELECT a FROM t"), QStringLiteral("SELECT a FROM t"));
    // A lone CR ends the query too. Searching bytes cannot split a character, as the second byte
    // of a GBK pair is 0x40 or higher.
    EXPECT_EQ(queryOf(toGbk(QStringLiteral("SELECT '菜' AS x\rrest"))), QStringLiteral("SELECT '菜' AS x"));
    EXPECT_EQ(queryOf(""), QString());
    // A missing file gives no value, unlike the empty file above, which gives an empty query.
    EXPECT_FALSE(readQueryFile(folder.filePath(QStringLiteral("missing.sql"))).has_value());
}

} // namespace
