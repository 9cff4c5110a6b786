#include "foundation/Profile.h"

#include "foundation/Gbk.h"
#include "support/TempAppFolder.h"

#include <gtest/gtest.h>

using namespace relvano::foundation;
using namespace Qt::Literals::StringLiterals;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    QString read(const QByteArray& content, const QString& section, const QString& key) {
        app.writeFile(QStringLiteral("x.ini"), content);
        return readProfileString(app.path(QStringLiteral("x.ini")), section, key);
    }

    relvano::testing::TempAppFolder app;
    const Profile& profile = app.foundation->profile;
};

} // namespace

TEST_F(ProfileTest, NamesIgnoreCaseValuesKeepIt) {
    EXPECT_EQ(read("[notifymode]\r\nmode=msg\r\n", u"NotifyMode"_s, u"Mode"_s), u"msg");
}

TEST_F(ProfileTest, FirstSectionAndFirstKeyCount) {
    const QByteArray content = "[A]\r\nk=1\r\nK=2\r\n[B]\r\nk=3\r\n[a]\r\nk=4\r\nj=5\r\n";
    EXPECT_EQ(read(content, u"a"_s, u"k"_s), u"1");
    EXPECT_EQ(read(content, u"A"_s, u"j"_s), QString()); // only the first [A] is searched
    EXPECT_EQ(read(content, u"B"_s, u"K"_s), u"3");
}

TEST_F(ProfileTest, ValueIsTrimmedAndUnquoted) {
    const struct {
        QByteArray line;
        QString value;
    } cases[] = {
        {"Mode=  \"SCK\"  ", u"SCK"_s}, {"Mode='TCP'", u"TCP"_s}, {"Mode=\"\"x\"\"", u"\"x\""_s},
        {"Mode=\"x'", u"\"x'"_s},       {"Mode=a=b", u"a=b"_s},   {"  Mode \t= \tv w \t", u"v w"_s},
        {"Mode=1;2", u"1;2"_s},         {"Mode=", QString()},     {"Mode", QString()},
        {"Mode=\"", u"\""_s},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(read("[S]\r\n" + testCase.line + "\r\n", u"S"_s, u"Mode"_s), testCase.value)
            << testCase.line.toStdString();
}

TEST_F(ProfileTest, MissingFileSectionOrKeyReadsEmpty) {
    EXPECT_EQ(readProfileString(app.path(u"none.ini"_s), u"S"_s, u"K"_s), QString());
    EXPECT_FALSE(app.exists(u"none.ini"_s)); // the direct reader never creates
    EXPECT_EQ(read("[S]\r\nK=1\r\n", u"T"_s, u"K"_s), QString());
    EXPECT_EQ(read("[S]\r\nK=1\r\n", u"S"_s, u"L"_s), QString());
    EXPECT_EQ(read("K=1\r\n[S]\r\n", u"S"_s, u"K"_s), QString()); // an entry before any section
}

TEST_F(ProfileTest, ValueIsCutTo254BytesWithoutSplittingACharacter) {
    EXPECT_EQ(read("[S]\r\nK=" + QByteArray(300, 'x') + "\r\n", u"S"_s, u"K"_s), QString(254, u'x'));
    // 253 bytes, then a double-byte character that would need bytes 254 and 255.
    EXPECT_EQ(read("[S]\r\nK=" + QByteArray(253, 'x') + "\xD6\xD0\xD6\xD0\r\n", u"S"_s, u"K"_s), QString(253, u'x'));
    EXPECT_EQ(read("[S]\r\nK=" + QByteArray(252, 'x') + "\xD6\xD0\xD6\xD0\r\n", u"S"_s, u"K"_s),
              QString(252, u'x') + u"中"_s);
}

TEST_F(ProfileTest, ReaderToleratesCommentsLineFeedsAndByteOrderMark) {
    EXPECT_EQ(read("; comment\n[S]\n;K=0\nK=1\n", u"S"_s, u"K"_s), u"1");
    EXPECT_EQ(read("\xEF\xBB\xBF[S]\r\nK=1", u"S"_s, u"K"_s), u"1");
    EXPECT_EQ(read("[ S ]  \r\nK=1\r\n", u"S"_s, u"K"_s), u"1");
}

TEST_F(ProfileTest, GbkNamesAndValues) {
    EXPECT_EQ(read("[\xCB\xF7\xD2\xFD]\r\n\xB2\xCB=\xD6\xD0\r\n", u"索引"_s, u"菜"_s), u"中"_s);
}

TEST_F(ProfileTest, WriteReplacesInPlaceKeepingOtherBytes) {
    const QByteArray before = "; keep \xFF\r\n[S]\r\nA=1\r\nmode=old\r\nB=2\r\n[T]\r\nmode=t\r\n";
    app.writeFile(u"x.ini"_s, before);
    EXPECT_TRUE(writeProfileString(app.path(u"x.ini"_s), u"s"_s, u"MODE"_s, u"新"_s));
    EXPECT_EQ(app.readFile(u"x.ini"_s),
              QByteArray("; keep \xFF\r\n[S]\r\nA=1\r\nmode=\xD0\xC2\r\nB=2\r\n[T]\r\nmode=t\r\n"));
}

TEST_F(ProfileTest, WriteAppendsMissingKeyAtEndOfItsSection) {
    app.writeFile(u"x.ini"_s, "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n");
    EXPECT_TRUE(writeProfileString(app.path(u"x.ini"_s), u"S"_s, u"C"_s, u"3"_s));
    EXPECT_EQ(app.readFile(u"x.ini"_s), QByteArray("[S]\r\nA=1\r\nC=3\r\n\r\n[T]\r\nB=2\r\n"));

    app.writeFile(u"y.ini"_s, "[S]\nA=1"); // last line without a line break
    EXPECT_TRUE(writeProfileString(app.path(u"y.ini"_s), u"S"_s, u"C"_s, u"3"_s));
    EXPECT_EQ(app.readFile(u"y.ini"_s), QByteArray("[S]\nA=1\r\nC=3\r\n"));
}

TEST_F(ProfileTest, WriteAppendsMissingSectionAtEndOfFile) {
    app.writeFile(u"x.ini"_s, "[S]\r\nA=1");
    EXPECT_TRUE(writeProfileString(app.path(u"x.ini"_s), u"T"_s, u"B"_s, u"2"_s));
    EXPECT_EQ(app.readFile(u"x.ini"_s), QByteArray("[S]\r\nA=1\r\n[T]\r\nB=2\r\n"));
}

TEST_F(ProfileTest, WriteCreatesMissingFileButNotMissingFolder) {
    EXPECT_TRUE(writeProfileString(app.path(u"TXT/菜品表.ini"_s), u"INDEX"_s, u"1"_s, u"宫保鸡丁"_s));
    EXPECT_EQ(app.readFile(u"TXT/菜品表.ini"_s), QByteArray("[INDEX]\r\n1=\xB9\xAC\xB1\xA3\xBC\xA6\xB6\xA1\r\n"));

    EXPECT_FALSE(writeProfileString(app.path(u"nofolder/x.ini"_s), u"S"_s, u"K"_s, u"v"_s));
    EXPECT_FALSE(app.exists(u"nofolder"_s));
}

TEST_F(ProfileTest, GetFromINICreatesMissingFileWithEmptyEntry) {
    EXPECT_EQ(profile.GetFromINI(u"MainSet.ini", u"NotifyMode", u"Mode"), QString());
    EXPECT_EQ(app.readFile(u"MainSet.ini"_s), QByteArray("[NotifyMode]\r\nMode=\r\n"));
    // An existing file that lacks the entry is not written to.
    EXPECT_EQ(profile.GetFromINI(u"MainSet.ini", u"Protocol", u"Mode"), QString());
    EXPECT_EQ(app.readFile(u"MainSet.ini"_s), QByteArray("[NotifyMode]\r\nMode=\r\n"));
    EXPECT_TRUE(app.console.messages.isEmpty());
}

TEST_F(ProfileTest, FileArgumentSpellingsNameTheSameFile) {
    profile.WriteToINI(u"\\TXT\\temp.ini", u"Temp", u"A", u"0"_s);
    EXPECT_EQ(app.readFile(u"TXT/temp.ini"_s), QByteArray("[Temp]\r\nA=0\r\n"));
    for (const char16_t* spelling : {u"\\TXT\\temp.ini", u"TXT\\temp.ini", u"TXT/temp.ini", u"\\\\TXT\\\\temp.ini"})
        EXPECT_EQ(profile.GetFromINI(spelling, u"temp", u"a"), u"0") << QString::fromUtf16(spelling).toStdString();
}

TEST_F(ProfileTest, NothingIsCached) {
    app.writeFile(u"MainSet.ini"_s, "[NotifyMode]\r\nMode=MSG\r\n");
    EXPECT_EQ(profile.GetFromINI(u"MainSet.ini", u"NotifyMode", u"Mode"), u"MSG");
    app.writeFile(u"MainSet.ini"_s, "[NotifyMode]\r\nMode=SCK\r\n");
    EXPECT_EQ(profile.GetFromINI(u"MainSet.ini", u"NotifyMode", u"Mode"), u"SCK");
}

TEST_F(ProfileTest, WriteIntoMissingFolderLeavesNoTraceAndReportsNothing) {
    profile.WriteToINI(u"\\missing\\x.ini", u"S", u"K", u"v"_s);
    EXPECT_FALSE(app.exists(u"missing"_s));
    EXPECT_TRUE(app.console.messages.isEmpty());
    EXPECT_TRUE(app.errorLog().isEmpty());
}

TEST_F(ProfileTest, RefusedWriteChangesNothing) {
    // A folder in the file's place refuses the write whoever runs the test.
    app.writeFile(u"TXT/x.ini/inner"_s, "");
    profile.WriteToINI(u"TXT\\x.ini", u"S", u"K", u"v"_s);
    EXPECT_TRUE(app.console.messages.isEmpty());
    EXPECT_EQ(profile.GetFromINI(u"TXT\\x.ini", u"S", u"K"), QString());
}

TEST_F(ProfileTest, RejectedFileNameIsReportedInBoxAndLog) {
    const QString badName = u"Main"_s + QChar(u'\0') + u"Set.ini"_s;
    EXPECT_EQ(profile.GetFromINI(badName, u"S", u"K"), QString());
    profile.WriteToINI(badName, u"S", u"K", u"v"_s);
    ASSERT_EQ(app.console.messages.size(), 2);
    EXPECT_TRUE(app.console.messages[0].text.startsWith(u"Error Module:mdl_Function.GetFromINI\n\r"));
    EXPECT_TRUE(app.console.messages[1].text.startsWith(u"Error Module:mdl_Function.WriteToINI\n\r"));
    EXPECT_EQ(app.errorLog().size(), 3); // banner and two lines
}
