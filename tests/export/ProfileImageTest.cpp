// The in-memory profile files (the general image and the index file's) must leave the same bytes
// and read the same values as the foundation's profile routines working on the file entry by entry.
#include "export/ProfileImage.h"
#include "export/GbkEncoder.h"
#include "export/IndexFile.h"
#include "export/IndexImage.h"
#include "foundation/Gbk.h"
#include "foundation/Profile.h"
#include "support/TempAppFolder.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace relvano::exports;
using relvano::foundation::readProfileString;
using relvano::foundation::toGbk;
using relvano::foundation::writeProfileString;
using relvano::testing::TempAppFolder;

namespace {

// Holds bare pointers to null-terminated UTF-16 text and owns nothing. Literals live long enough;
// a pointer into a QString needs that string to outlive the call that uses it.
struct Write {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
};

class ProfileImageTest : public ::testing::Test {
protected:
    QByteArray fileBytes() const { return folder.readFile(QStringLiteral("p.ini")); }
    QString filePath() const { return folder.path(QStringLiteral("p.ini")); }

    // Applies the writes to the file (foundation) and to an image of the same start, and compares.
    void expectSameAsFile(const QByteArray& start, const std::vector<Write>& writes) {
        folder.writeFile(QStringLiteral("p.ini"), start);
        // A null start stands for a missing file, an empty one for a file of zero bytes. Only the
        // null case removes the file again.
        if (start.isNull())
            QFile::remove(filePath());
        ProfileImage image = ProfileImage::fromBytes(start);
        // The two images are fed differently: ProfileImage takes QString arguments, IndexImage
        // takes GBK bytes, so the texts are converted before each write.
        IndexImage index(start);
        for (const Write& write : writes) {
            const QString section = QString::fromUtf16(write.section);
            const QString key = QString::fromUtf16(write.key);
            const QString value = QString::fromUtf16(write.value);
            // A fatal check in a helper leaves only the helper. A test that loops over several
            // starts therefore goes on with the next one.
            ASSERT_TRUE(writeProfileString(filePath(), section, key, value));
            image.write(section, key, value);
            index.write(toGbk(section), toGbk(key), toGbk(value));
            // Compared after each write and not just at the end, so the message names the first
            // write at which the bytes part.
            ASSERT_EQ(image.bytes(), fileBytes())
                << "after [" << section.toStdString() << "] " << key.toStdString() << "=" << value.toStdString();
            ASSERT_EQ(index.bytes(), fileBytes()) << "index image, after [" << section.toStdString() << "] "
                                                  << key.toStdString() << "=" << value.toStdString();
        }
        // Every key written reads back the same, and so do some that were never written.
        std::vector<Write> probes = writes;
        // Probes for keys that may be absent: one in a section the tests do use, one in a section
        // they don't. The value field of a probe is not looked at.
        probes.push_back({u"CODE", u"nothing", u""});
        probes.push_back({u"NOSECTION", u"A01", u""});
        for (const Write& probe : probes) {
            const QString section = QString::fromUtf16(probe.section);
            const QString key = QString::fromUtf16(probe.key);
            // The expected value comes from the file, not from the write, because a later write
            // may have replaced it or the key may not be found again at all.
            const QString expected = readProfileString(filePath(), section, key);
            EXPECT_EQ(image.value(section, key), expected) << "[" << section.toStdString() << "] " << key.toStdString();
            const ProfileSection read(fileBytes(), toGbk(section));
            // The views compare by content, so a missing key passes whether it comes back as a
            // null or an empty view.
            EXPECT_EQ(read.value(toGbk(key)), QByteArrayView(toGbk(expected)))
                << "section [" << section.toStdString() << "] " << key.toStdString();
        }
    }

    TempAppFolder folder;
};

TEST_F(ProfileImageTest, IndexEntriesOfAnExportGiveTheSameFile) {
    // The order of the writes matters, since each one meets what the earlier ones left. The write
    // to k, for instance, follows k=v, which already reads back as key k, and the second k=v then
    // meets the result of both.
    expectSameAsFile(
        QByteArray(),
        {
            {u"INDEX", u"01", u"A01"},   {u"CODE", u"A01", u"01"},       {u"INDEX", u"02", u"B02"},
            {u"CODE", u"B02", u"02"},    {u"INDEX", u"03", u"a01"}, // the same code in other case
            {u"CODE", u"a01", u"03"},                               // replaces A01's entry, keeps its spelling
            {u"INDEX", u"04", u"A01"},   {u"CODE", u"A01", u"04"},       {u"INDEX", u"05", u"菜01"},
            {u"CODE", u"菜01", u"05"},   {u"INDEX", u"06", u"X "}, // trailing blank: a key that never matches
            {u"CODE", u"X ", u"06"},     {u"CODE", u"X ", u"07"},        {u"CODE", u" Y", u"08"},
            {u"CODE", u"Y", u"09"},      {u"CODE", u"k=v", u"10"}, // reads back as key "k"
            {u"CODE", u"k", u"11"},      {u"CODE", u"k=v", u"12"},       {u"CODE", u"", u"13"},
            {u"CODE", u";c", u"14"},     {u"CODE", u"q", u"\"quoted\""}, {u"INDEX", u"07", u"Ａ全角"},
            {u"CODE", u"ａ全角", u"07"},
        });
}

TEST_F(ProfileImageTest, WritesIntoFilesAsTheOperatorOrAnotherProgramLeftThem) {
    // The starts cover a byte order mark alone, a header or last entry without a line end, bare LF
    // and bare CR, blanks around names and values, a line without '=', and two sections of the
    // same name.
    const QByteArray starts[] = {
        QByteArray(""),
        QByteArray("\xEF\xBB\xBF"),
        QByteArray("[CODE]"),
        QByteArray("[CODE]\r\nA01=01"),
        QByteArray("[code]\nA01 = 01 \n\n\n[INDEX]\n01=A01\n"),
        QByteArray("; comment\r\n[Other]\r\nx=1\r\n[CODE]\r\n; note\r\n\r\n[CODE]\r\nB=2\r\n"),
        QByteArray("[CODE]\r\nA01\r\nlone\r"),
        QByteArray("  [ CODE ]  \r\n  A01=01\r\n"),
    };
    for (const QByteArray& start : starts) {
        SCOPED_TRACE(start.toStdString());
        // Depending on the start, the same writes replace an entry, add one to a section or add a
        // section. In the start with [Other], x=1 becomes 2 and B is found only in the second
        // [CODE]; with the empty start, each section has to be created.
        expectSameAsFile(start, {
                                    {u"CODE", u"A01", u"02"},
                                    {u"CODE", u"B", u"03"},
                                    {u"INDEX", u"03", u"B"},
                                    {u"Other", u"x", u"2"},
                                    {u"New", u"n", u"1"},
                                });
    }
}

TEST_F(ProfileImageTest, LineBreaksInKeysAndValuesReadBackLikeTheFile) {
    // Later writes meet what the earlier ones broke up. Put down as it stands, key A\r\nB with
    // value 01 makes a line A and a line B=01, which the following write to B may find. Likewise a
    // key [INDEX] begins a line like a section header just before INDEX is written.
    expectSameAsFile(QByteArray(), {
                                       {u"CODE", u"A\r\nB", u"01"},
                                       {u"CODE", u"B", u"02"},
                                       {u"CODE", u"[INDEX]", u"03"},
                                       {u"INDEX", u"04", u"x\ny"},
                                       {u"CODE", u"A", u"v\r"},
                                       {u"Sec\ntion", u"k", u"1"},
                                   });
}

TEST_F(ProfileImageTest, RandomWritesStayEqual) {
    // The fixed seed gives the same 300 writes on each run, so a failure can be repeated.
    QRandomGenerator random(20240315);
    // Plain keys first, as an export writes them, then odd ones too (blanks, '=', a comment).
    const char16_t* keys[] = {u"A",           u"a",           u"B",    u"菜",   u"Ａ全角", u"ａ全角", u"",   u"01",
                              u"Code-Over-8", u"cODE-oVER-8", u"@Z`z", u"@z`Z", u" b",     u"c=d",    u"D ", u";c"};
    // CODE and code differ only in case, as do several of the keys, so the writes also test how
    // names are matched. In the keys, @ and ` are the characters just before A and a, where
    // folding must not reach.
    const char16_t* sections[] = {u"INDEX", u"CODE", u"code"};
    const char16_t* values[] = {u"01", u"", u"00700", u" x ", u"'q'", u"菜"};
    std::vector<Write> writes;
    for (int i = 0; i < 300; ++i) {
        // The first 200 writes draw from the first 12 keys, the last 100 from all 16. The odd keys
        // must therefore stay at the end of the list, and both numbers must follow when keys are
        // added.
        const quint32 keyCount = i < 200 ? 12 : 16;
        // Braces evaluate their parts from left to right, so section, key and value are drawn in a
        // fixed order whatever the compiler.
        writes.push_back({sections[random.bounded(3)], keys[random.bounded(keyCount)], values[random.bounded(6)]});
    }
    expectSameAsFile(QByteArray(), writes);
}

TEST_F(ProfileImageTest, ValuesAreCutTo254BytesWithoutSplittingACharacter) {
    // In GBK this is 1 + 200 * 2 = 401 bytes. The single leading byte makes the 254-byte limit
    // fall in the middle of a character.
    const QString longValue = QStringLiteral("a") + QString(200, QChar(u'菜'));
    // longValue must stay alive and unchanged during the call, as Write keeps only the pointer.
    expectSameAsFile(QByteArray(), {{u"CODE", u"k", reinterpret_cast<const char16_t*>(longValue.utf16())}});
    ProfileImage image;
    image.write(u"CODE", u"k", longValue);
    // 1 + 126 * 2 = 253; one more character would need 255 bytes, so the last byte of the limit
    // stays unused.
    EXPECT_EQ(toGbk(image.value(u"CODE", u"k")).size(), 253);
}

TEST_F(ProfileImageTest, IndexFileWritesOnceAndLookupCreatesAMissingFile) {
    IndexFile index(*folder.foundation, u"菜品表");
    // One call makes both directions: the index as key in [INDEX] and the code as key in [CODE].
    index.writeEntries(QByteArrayLiteral("00100"), QByteArrayLiteral("D1"));
    EXPECT_FALSE(folder.exists(QStringLiteral("TXT/菜品表.ini"))) << "written only on flush";
    index.flush();
    EXPECT_EQ(folder.readFile(QStringLiteral("TXT/菜品表.ini")),
              QByteArray("[INDEX]\r\n00100=D1\r\n[CODE]\r\nD1=00100\r\n"));

    GbkEncoder encoder;
    // Created after the flush, since until then there is no file for it to look in.
    IndexLookup dishes(*folder.foundation, u"菜品表", encoder);
    // The entry was written as D1: codes are found without regard to case.
    EXPECT_EQ(dishes.indexOf(QStringLiteral("d1")), QByteArrayView("00100"));
    EXPECT_TRUE(dishes.indexOf(QStringLiteral("D2")).isEmpty());

    IndexLookup missing(*folder.foundation, u"区域表", encoder);
    EXPECT_TRUE(missing.indexOf(QStringLiteral("H1")).isEmpty());
    EXPECT_TRUE(missing.indexOf(QStringLiteral("H2")).isEmpty());
    // The first failed lookup leaves the file with an empty entry for H1. The second adds nothing
    // for H2, so the file is made once and not extended with each miss.
    EXPECT_EQ(folder.readFile(QStringLiteral("TXT/区域表.ini")), QByteArray("[CODE]\r\nH1=\r\n"));
}

} // namespace
