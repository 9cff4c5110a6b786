// `relvano --init-app-dir`: where the template is found (an installed layout under any prefix, or
// the source tree for the program in the build tree), what a new folder holds, and that a second
// run keeps every file that is there and only adds what is missing.
#include "AppFolderTemplate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace relvano;
using namespace Qt::StringLiterals;

namespace {

constexpr int InitPatience = 60000; // ms

struct InitRun {
    int exitCode = -1;
    QString out;
    QString err;
};

InitRun initAppDir(const QString& folder) {
    QProcess process;
    process.start(QStringLiteral(RELVANO_EXECUTABLE), {u"--init-app-dir"_s, folder});
    InitRun run;
    if (!process.waitForFinished(InitPatience))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AppFolderTemplateTest, AnInstalledTemplateIsFoundUnderAnyPrefix) {
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(u"bin"_s)));
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(u"share/relvano/appdir"_s)));
    QStringList searched;
    const auto found = app::findAppFolderTemplate(prefix.filePath(u"bin"_s), searched);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, prefix.filePath(u"share/relvano/appdir"_s));
}

TEST(AppFolderTemplateTest, AProgramOutsideTheBuildTreeWithoutTemplateFindsNone) {
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(u"bin"_s)));
    QStringList searched;
    EXPECT_FALSE(app::findAppFolderTemplate(prefix.filePath(u"bin"_s), searched).has_value());
    EXPECT_EQ(searched, QStringList{prefix.filePath(u"share/relvano/appdir"_s)});
}

TEST(AppFolderTemplateTest, ANewFolderGetsTheTemplateAndTheDeviceDatabase) {
    QTemporaryDir parent;
    const QString folder = parent.filePath(u"restaurant/relvano"_s);
    const InitRun run = initAppDir(folder);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QDir source(QStringLiteral(RELVANO_SOURCE_DIR "/appdir"));
    QStringList expected = {u"MainSet.ini"_s, u"DBSet.ini"_s, u"PDA.db"_s};
    for (const QString& sub : {u"PIC"_s, u"SQL"_s}) {
        for (const QString& name : QDir(source.filePath(sub)).entryList(QDir::Files))
            expected.append(sub + u'/' + name);
    }
    ASSERT_EQ(expected.size(), 3 + 8 + 13);
    for (const QString& relative : expected) {
        EXPECT_TRUE(QFileInfo(folder + u'/' + relative).isFile()) << relative.toStdString();
        EXPECT_TRUE(run.out.contains(u"relvano: made "_s + folder + u'/' + relative + u'\n')) << relative.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder + u"/TXT"_s).isDir());
    EXPECT_EQ(readAll(folder + u"/MainSet.ini"_s), readAll(source.filePath(u"MainSet.ini"_s)));
    // The demo's menu and the placeholders of empty folders are no part of an installation.
    EXPECT_FALSE(QFileInfo::exists(folder + u"/demo"_s));
    EXPECT_FALSE(QFileInfo::exists(folder + u"/TXT/.gitkeep"_s));
    // The file that will hold the database password is not for every user of the machine.
    EXPECT_FALSE(QFile::permissions(folder + u"/DBSet.ini"_s) & QFileDevice::ReadOther);
}

TEST(AppFolderTemplateTest, ASecondRunKeepsWhatIsThereAndAddsWhatIsMissing) {
    QTemporaryDir parent;
    const QString folder = parent.filePath(u"app"_s);
    ASSERT_EQ(initAppDir(folder).exitCode, 0);
    QFile mainSet(folder + u"/MainSet.ini"_s);
    ASSERT_TRUE(mainSet.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mainSet.write("[NotifyMode]\r\nMode=MSG\r\n");
    mainSet.close();
    ASSERT_TRUE(QFile::remove(folder + u"/SQL/菜品表.sql"_s));
    ASSERT_TRUE(QFile::remove(folder + u"/PDA.db"_s));

    const InitRun run = initAppDir(folder);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(readAll(folder + u"/MainSet.ini"_s), "[NotifyMode]\r\nMode=MSG\r\n");
    EXPECT_TRUE(run.out.contains(u"relvano: kept "_s + folder + u"/MainSet.ini (already there)\n"_s));
    EXPECT_TRUE(run.out.contains(u"relvano: made "_s + folder + u"/SQL/菜品表.sql\n"_s));
    EXPECT_TRUE(QFileInfo(folder + u"/SQL/菜品表.sql"_s).isFile());
    // The kept MainSet.ini no longer keeps the devices in PDA.db: none is made.
    EXPECT_FALSE(QFileInfo::exists(folder + u"/PDA.db"_s));
}

TEST(AppFolderTemplateTest, AFolderThatCannotBeMadeFails) {
    QTemporaryDir parent;
    QFile blocker(parent.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const InitRun run = initAppDir(parent.filePath(u"file/app"_s));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(u"relvano: cannot make the folder "_s)) << run.err.toStdString();
}

} // namespace
