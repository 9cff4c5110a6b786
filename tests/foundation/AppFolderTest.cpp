/*
 * Checks how relative names with either kind of slash are joined to a root folder, including roots
 * that end in a slash, are empty or come from the running executable.
 */
#include "foundation/AppFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace relvano::foundation;

TEST(AppFolderTest, EverySpellingNamesTheSameFile) {
    const AppFolder folder(QStringLiteral("/srv/relvano"));
    const struct {
        const char16_t* relative;
        const char16_t* path;
    } cases[] = {
        {u"MainSet.ini", u"/srv/relvano/MainSet.ini"},
        {u"\\TXT\\菜品表.ini", u"/srv/relvano/TXT/菜品表.ini"},
        {u"TXT/设备表.TXT", u"/srv/relvano/TXT/设备表.TXT"},
        {u"\\\\TXT\\\\x.ini", u"/srv/relvano/TXT/x.ini"},
        {u"/TXT//x.ini", u"/srv/relvano/TXT/x.ini"},
        {u"Log\\Event\\", u"/srv/relvano/Log/Event"},
        {u"", u"/srv/relvano"},
    };
    // Backslashes count as slashes, runs collapse to one, and separators at either end are
    // dropped: "\\TXT\\x.ini" with doubled backslashes gives TXT/x.ini under the root. An empty
    // name gives the root itself, with no slash added.
    for (const auto& testCase : cases)
        EXPECT_EQ(folder.path(testCase.relative), QString::fromUtf16(testCase.path))
            << QString::fromUtf16(testCase.relative).toStdString();
}

TEST(AppFolderTest, TrailingSeparatorOfRootIsNotDoubled) {
    EXPECT_EQ(AppFolder(QStringLiteral("/srv/relvano/")).path(u"\\Log"), QStringLiteral("/srv/relvano/Log"));
    EXPECT_EQ(AppFolder(QStringLiteral("/")).path(u"Log"), QStringLiteral("/Log"));
    // An empty root stays relative rather than turning into the file system root.
    EXPECT_EQ(AppFolder(QString()).path(u"\\Log"), QStringLiteral("Log"));
}

TEST(AppFolderTest, ExecutableFolder) {
    EXPECT_EQ(AppFolder::ofExecutable().root(), QCoreApplication::applicationDirPath());
}
