/*
 * Pins the conversion between Unicode text and GBK bytes in both directions, along with the length
 * count that must agree with the encoder. Known characters are compared with fixed bytes first,
 * then text that GBK cannot hold and bytes that form no character. A final sweep over the
 * double-byte range checks that decoding and encoding undo each other.
 */
#include "foundation/Gbk.h"

#include <gtest/gtest.h>

using namespace relvano::foundation;

namespace {

struct GbkCase {
    const char16_t* text;
    QByteArray bytes;
};

} // namespace

TEST(GbkTest, EncodesAndDecodesCodePage936) {
    const GbkCase cases[] = {
        {u"AB\r\n", QByteArray("AB\r\n")},
        {u"中", QByteArray("\xD6\xD0")},
        {u"€", QByteArray("\x80")},
        {u"丂", QByteArray("\x81\x40")},                               // lead byte 0x81
        {u"徳悁煛狛", QByteArray("\x8F\xD4\x90\x80\x9F\xA1\xA0\xFE")}, // lead bytes up to 0xA0
        {u"菜品表", QByteArray("\xB2\xCB\xC6\xB7\xB1\xED")},
    };
    for (const GbkCase& testCase : cases) {
        const QString text = QString::fromUtf16(testCase.text);
        EXPECT_EQ(toGbk(text), testCase.bytes) << text.toStdString();
        EXPECT_EQ(fromGbk(testCase.bytes), text) << text.toStdString();
        // The length is counted in GBK bytes, not characters: 菜品表 counts 6, € counts 1.
        EXPECT_EQ(gbkLength(text), testCase.bytes.size()) << text.toStdString();
    }
}

TEST(GbkTest, UnrepresentableCharacterBecomesOneQuestionMark) {
    EXPECT_EQ(toGbk(QStringLiteral("aกb")), QByteArray("a?b"));
    EXPECT_EQ(toGbk(QStringLiteral("中😀文")), QByteArray("\xD6\xD0?\xCE\xC4")); // a surrogate pair is one character
    EXPECT_EQ(toGbk(QString(QChar(0xD800)) + u"中"), QByteArray("?\xD6\xD0"));  // a lone surrogate
    EXPECT_EQ(gbkLength(QStringLiteral("😀😀")), 2);
}

TEST(GbkTest, EveryBadByteDecodesToReplacementCharacter) {
    const QChar bad = QChar::ReplacementCharacter;
    EXPECT_EQ(fromGbk(QByteArray("\x81")), QString(bad)); // lead byte at the end
    EXPECT_EQ(fromGbk(QByteArray("A\xB0")), u"A" + QString(bad));
    EXPECT_EQ(fromGbk(QByteArray("\x81\x20x")), QString(bad) + u" x"); // lead without a second byte
    EXPECT_EQ(fromGbk(QByteArray("\xFF\xD6\xD0")), QString(bad) + u"中");
    // Only A1 is given up here, so 81 is still free to lead 40. AsciiToString differs on the same
    // bytes: it consumes 81 along with A1.
    EXPECT_EQ(fromGbk(QByteArray("\xA1\x81\x40")), QString(bad) + u"丂"); // A1 81 is no character
    EXPECT_EQ(fromGbk(QByteArray("a\0b", 3)), QString::fromUtf16(u"a\0b", 3));
}

// Every double-byte character that decodes survives the way back unchanged.
TEST(GbkTest, AllDoubleByteCharactersRoundTrip) {
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const QByteArray bytes = QByteArray(1, static_cast<char>(lead)) + static_cast<char>(trail);
            const QString text = fromGbk(bytes);
            // Pairs that are not one valid character are skipped, since a replacement character
            // would encode as '?' and not as the original bytes.
            if (text.contains(QChar::ReplacementCharacter))
                continue;
            ASSERT_EQ(text.size(), 1) << lead << ' ' << trail;
            ASSERT_EQ(toGbk(text), bytes) << lead << ' ' << trail;
            ++characters;
        }
    }
    // Without this floor the test would pass even if the decoder rejected every pair.
    EXPECT_GT(characters, 21000);
}
