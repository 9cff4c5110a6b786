/*
 * Tests the conversions between hex digits, raw bytes and GBK text. The plain byte functions work
 * without a reporter; the text functions take one and use it to announce failures. The fixture
 * supplies a temporary application folder whose console and error log show whether anything was
 * reported, so the tests check both the returned text and the silence or noise that goes with it.
 */
#include "foundation/HexText.h"

#include "foundation/Gbk.h"
#include "support/TempAppFolder.h"

#include <gtest/gtest.h>

using namespace relvano::foundation;

namespace {

class HexTextTest : public ::testing::Test {
protected:
    relvano::testing::TempAppFolder app;
    // Refers into app, so app has to be declared above it to be constructed first.
    const Reporter& reporter = app.foundation->reporter;
};

const QChar Bad = QChar::ReplacementCharacter;

} // namespace

TEST_F(HexTextTest, BytesAndHexAreExactBothWays) {
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all.append(static_cast<char>(byte));
    const QString hex = bytesToHex(all);
    EXPECT_EQ(hex.size(), 512);
    EXPECT_TRUE(hex.startsWith(u"000102"));
    EXPECT_TRUE(hex.endsWith(u"FDFEFF"));
    EXPECT_EQ(hexToBytes(hex), all);
    EXPECT_EQ(hexToBytes(hex.toLower()), all);
    // The pairs are 41, G2 and 42. The bad one still takes its place as a zero byte, so later
    // bytes keep their positions.
    EXPECT_EQ(hexToBytes(u"41G242"), QByteArray("A\0B", 3)); // an invalid pair gives 0
    EXPECT_EQ(hexToBytes(u"414"), QByteArray("A"));          // a last odd digit is ignored
    EXPECT_EQ(hexToBytes(u""), QByteArray());
}

TEST_F(HexTextTest, AsciiToStringDecodesCharacterByCharacter) {
    const struct {
        const char16_t* hex;
        QString text;
    } cases[] = {
        {u"D6D0", QStringLiteral("中")},
        {u"d6d0", QStringLiteral("中")},
        {u"4142", QStringLiteral("AB")},
        {u"", QString()},
        {u"0D0A", QStringLiteral("\r\n")},
        {u"8140", QStringLiteral("丂")}, // lead byte 0x81 leads a character
        {u"8FD490809FA1A0FE", QStringLiteral("徳悁煛狛")},
        {u"80", QStringLiteral("€")},
        {u"41B0", u"A" + QString(Bad)},                  // a lead byte at the end stands alone
        {u"41A", QString::fromUtf16(u"A\0\n", 3)},       // a last odd digit reads as 0x00 0x0A
        {u"8130", QString(Bad) + u"0"},                  // a lead byte with no valid second byte
        {u"A18140", QString(Bad) + QString(Bad) + u"@"}, // A1 81 is no character: 81 does not lead 40
        {u"FF41", QString(Bad) + u"A"},
        {u"D6D0A18140D6D0", QStringLiteral("中") + Bad + Bad + QStringLiteral("@中")}, // amid whole characters
    };
    // A lead byte takes the next byte with it when that byte lies in the trail range, even if the
    // pair is no character. So A18140 gives two replacement characters and then "@", whereas 8130
    // loses only 81 and keeps "0". Decoding then picks up again: the D6D0 after the bad bytes
    // still reads as 中.
    for (const auto& testCase : cases)
        EXPECT_EQ(AsciiToString(testCase.hex, reporter), testCase.text)
            << QString::fromUtf16(testCase.hex).toStdString();
    // Malformed input shows up only as replacement characters in the result, never as a message.
    EXPECT_TRUE(app.console.messages.isEmpty());
}

TEST_F(HexTextTest, AsciiToGBDecodesOneCharacter) {
    // Two digits are one byte and give one character, with no leading NUL. One or three digits are
    // filled up to four on the left instead: "A" reads as 000A and so gives two characters.
    EXPECT_EQ(AsciiToGB(u"41", reporter), u"A");
    EXPECT_EQ(AsciiToGB(u"D6D0", reporter), QStringLiteral("中"));
    EXPECT_EQ(AsciiToGB(u"4142", reporter), u"AB");
    EXPECT_EQ(AsciiToGB(u"1A2", reporter), u"\x01" + QString(Bad)); // bytes 0x01 and 0xA2
    EXPECT_EQ(AsciiToGB(u"A", reporter), QString::fromUtf16(u"\0\n", 2));
    EXPECT_EQ(AsciiToGB(u"12D6D0", reporter), QStringLiteral("中")); // the last four digits count
}

TEST_F(HexTextTest, StringToAsciiWritesGbkBytes) {
    const struct {
        QString text;
        const char16_t* hex;
    } cases[] = {
        {QStringLiteral("AB"), u"4142"},
        {QStringLiteral("中"), u"D6D0"},
        {QStringLiteral("\r\n"), u"0D0A"},
        {QStringLiteral("€"), u"80"},
        {QStringLiteral("丂"), u"8140"},
        {QStringLiteral("a中b"), u"61D6D062"},
        {QStringLiteral("aกb"), u"613F62"}, // not in GBK: '?'
        {QString(), u""},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(StringToAscii(testCase.text, reporter), QString::fromUtf16(testCase.hex))
            << testCase.text.toStdString();
}

TEST_F(HexTextTest, TextsRoundTripIncludingLowLeadBytes) {
    const QString texts[] = {
        QStringLiteral("丂徳悁煛狛"), QStringLiteral("R001.TXT"),         QStringLiteral("宫保鸡丁 x2\r\n备注：少辣"),
        QStringLiteral("€ 12.50"),    QString::fromUtf16(u"\x01\x7F", 2),
    };
    // Both directions have to agree for this to hold; each text uses only characters that GBK can
    // represent, because a '?' substitute could not be turned back.
    for (const QString& text : texts)
        EXPECT_EQ(AsciiToString(StringToAscii(text, reporter), reporter), text) << text.toStdString();
}

// Every byte pair that GBK decodes to one character comes back from hex text as the same digits.
TEST_F(HexTextTest, EveryDoubleByteCharacterRoundTripsThroughHexText) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const QByteArray bytes = QByteArray(1, static_cast<char>(lead)) + static_cast<char>(trail);
            // A replacement character would come back as 3F, so undefined pairs cannot return
            // their own digits.
            if (fromGbk(bytes).contains(Bad))
                continue;
            const QString hex = bytesToHex(bytes);
            ASSERT_EQ(StringToAscii(AsciiToString(hex, reporter), reporter), hex);
        }
    }
}

TEST_F(HexTextTest, StringToAsciiOverflowIsReportedAndEmpty) {
    // The longest text accepted here: 32767 single-byte characters give 65534 digits. One more
    // character would need 65536 digits and is refused as a whole, not cut short.
    EXPECT_EQ(StringToAscii(QString(32767, u'A'), reporter).size(), 65534);
    EXPECT_TRUE(app.console.messages.isEmpty());

    EXPECT_EQ(StringToAscii(QString(32768, u'A'), reporter), QString());
    ASSERT_EQ(app.console.messages.size(), 1);
    EXPECT_TRUE(app.console.messages[0].text.startsWith(u"Error Module:mdl_Function.StringToAscii\n\r"));
    // The entry is expected on the second line of the log, so the size is asserted before that
    // line is indexed.
    ASSERT_EQ(app.errorLog().size(), 2);
    EXPECT_TRUE(app.errorLog()[1].contains(u"Error Module:mdl_Function.StringToAscii"));
}

TEST_F(HexTextTest, SingleCharacterEncoders) {
    EXPECT_EQ(GBToAscii(QStringLiteral("中"), reporter), u"D6D0");
    EXPECT_EQ(GBToAscii(QStringLiteral("丂"), reporter), u"8140");
    // GBToAscii pads to four digits, so a single-byte character gets a leading 00. NGBToAscii
    // gives a single-byte character just two digits, as the tab shows with 09.
    EXPECT_EQ(GBToAscii(QStringLiteral("A"), reporter), u"0041");
    EXPECT_EQ(GBToAscii(QString(), reporter), QString());
    EXPECT_EQ(NGBToAscii(QStringLiteral("\t"), reporter), u"09");
    EXPECT_EQ(NGBToAscii(QStringLiteral("€"), reporter), u"80");
    // Checked before the next call so that it proves GBToAscii accepts an empty string silently.
    // NGBToAscii returns the same empty result but reports an error.
    EXPECT_TRUE(app.console.messages.isEmpty());

    EXPECT_EQ(NGBToAscii(QString(), reporter), QString());
    ASSERT_EQ(app.console.messages.size(), 1);
    EXPECT_TRUE(app.console.messages[0].text.startsWith(u"Error Module:mdl_Function.NGBToAscii"));
}
