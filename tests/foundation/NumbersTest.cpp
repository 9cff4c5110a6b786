#include "foundation/Numbers.h"

#include <gtest/gtest.h>

using namespace relvano::foundation;
using namespace Qt::Literals::StringLiterals;

namespace {

struct HexCase {
    const char16_t* text;
    double value;
};

const HexCase HexCases[] = {
    {u"", 0},       {u"0", 0},      {u"FF", 255},     {u"ff", 255},     {u"0FA0", 4000},
    {u"a0", 160},   {u"A0", 160},   {u"7f", 127},     {u"FFFF", 65535}, {u"00FF", 255},
    {u"A.8", 10.5}, {u"1.4", 1.25}, {u"0.1", 0.0625}, {u"A.0", 10},     {u"FFFFFFFF", 4294967295.0},
    {u"G1", 0},     {u".5", 0},     {u"5.", 0},       {u"1.2.3", 0},    {u"-1", 0},
    {u" 1", 0},     {u"1 ", 0},     {u":", 0},        {u"中", 0},       {u"Z", 0},
    {u"0x1F", 0},
};

} // namespace

TEST(NumbersTest, HexToDecReadsEveryForm) {
    for (const HexCase& testCase : HexCases)
        EXPECT_EQ(HexToDec(testCase.text), testCase.value) << QString::fromUtf16(testCase.text).toStdString();
}

// The direct reading of whole numbers must give what the route through binary digits gives.
TEST(NumbersTest, HexToDecMatchesBinaryRouteForAllFourDigitTexts) {
    for (int value = 0; value <= 0xFFFF; ++value) {
        for (const QString& text : {QString::number(value, 16).toUpper(), QString::number(value, 16),
                                    QString::number(value, 16).rightJustified(4, u'0')}) {
            ASSERT_EQ(HexToDec(text), BinToDec(HexToBin(text))) << text.toStdString();
            ASSERT_EQ(HexToDec(text), value) << text.toStdString();
        }
    }
}

TEST(NumbersTest, HexToBinWritesFourBitsPerDigit) {
    const struct {
        const char16_t* hex;
        const char16_t* bits;
    } cases[] = {
        {u"0", u"0000"},    {u"F", u"1111"}, {u"a5", u"10100101"}, {u"A.8", u"1010.1"}, {u"1.40", u"0001.01"},
        {u"A.0", u"1010."}, {u"", u""},      {u"G", u""},          {u".8", u""},        {u"1.2.3", u""},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(HexToBin(testCase.hex), QString::fromUtf16(testCase.bits))
            << QString::fromUtf16(testCase.hex).toStdString();
}

TEST(NumbersTest, BinToDecSumsIntegerAndFractionBits) {
    EXPECT_EQ(BinToDec(u"1010"), 10);
    EXPECT_EQ(BinToDec(u"1010.1"), 10.5);
    EXPECT_EQ(BinToDec(u"0.011"), 0.375);
    EXPECT_EQ(BinToDec(u"12"), 0);
    EXPECT_EQ(BinToDec(u""), 0);
    EXPECT_EQ(BinToDec(u"1."), 0);
    // 64 one-bits pass the fixed-point range: the value stays large instead of wrapping.
    EXPECT_DOUBLE_EQ(BinToDec(QString(64, u'1')), 18446744073709551615.0);
}

TEST(NumbersTest, DecToBaseWritesIntegerAndFractionDigits) {
    EXPECT_EQ(DecToBase(0, 2, 0), QString());
    EXPECT_EQ(DecToBase(-5 * FixedPointScale, 2, 0), QString());
    EXPECT_EQ(DecToBase(10 * FixedPointScale, 2, 0), u"1010");
    EXPECT_EQ(DecToBase(255 * FixedPointScale, 16, 0), u"FF");
    EXPECT_EQ(DecToBase(10 * FixedPointScale + 5000, 2, 3), u"1010.100");
    EXPECT_EQ(DecToBase(2500, 2, 2), u".01");
    EXPECT_EQ(DecToBase(10 * FixedPointScale, 17, 0), QString());
    EXPECT_EQ(DecToBase(10 * FixedPointScale, 1, 0), QString());
}

TEST(NumbersTest, IsValidNumberChecksPointsAndDigits) {
    EXPECT_TRUE(IsValidNumber(u"1F", 16));
    EXPECT_TRUE(IsValidNumber(u"1f.8", 16));
    EXPECT_TRUE(IsValidNumber(u"101", 2));
    EXPECT_FALSE(IsValidNumber(u"102", 2));
    EXPECT_FALSE(IsValidNumber(u"", 16));
    EXPECT_FALSE(IsValidNumber(u".1", 16));
    EXPECT_FALSE(IsValidNumber(u"1.", 16));
    EXPECT_FALSE(IsValidNumber(u"1..2", 16));
    EXPECT_FALSE(IsValidNumber(u"G", 16));
    EXPECT_FALSE(IsValidNumber(u"#", 16)); // would be a negative digit value
}

TEST(NumbersTest, DigitHelpers) {
    EXPECT_EQ(DigitValue(u'7'), 7);
    EXPECT_EQ(DigitValue(u'A'), 10);
    EXPECT_EQ(DigitValue(u'F'), 15);
    EXPECT_EQ(DigitValue(u'Z'), 35);
    EXPECT_EQ(DigitChar(9), u'9');
    EXPECT_EQ(DigitChar(12), u'C');
    EXPECT_EQ(HexDigitToBin(u'0'), QString());
    EXPECT_EQ(HexDigitToBin(u'5'), u"101");
    EXPECT_EQ(HexDigitToBin(u'f'), u"1111");
    EXPECT_EQ(SplitNumber(u"1A.8C"), std::make_pair(u"1A"_s, u"8C"_s));
    EXPECT_EQ(SplitNumber(u"1A"), std::make_pair(u"1A"_s, QString()));
    EXPECT_EQ(TrimTrailingZeros(u"101000"), u"101");
    EXPECT_EQ(TrimTrailingZeros(u"0000"), QString());
    EXPECT_EQ(TrimTrailingZeros(u""), QString());
}
