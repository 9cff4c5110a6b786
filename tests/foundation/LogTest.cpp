#include "foundation/Log.h"
#include "foundation/LogRetention.h"

#include "support/TempAppFolder.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace relvano::foundation;
using namespace Qt::Literals::StringLiterals;

namespace {

class LogTest : public ::testing::Test {
protected:
    relvano::testing::TempAppFolder app;
    const Log& log = app.foundation->log;
};

} // namespace

TEST_F(LogTest, EventLineFormat) {
    log.WriteEventLog(u"frmMain.Form_Load", u"服务器启动");
    EXPECT_EQ(app.eventLog(),
              QStringList({u"**********Event Log File*********"_s,
                           u"[09:05:07]: Event Module:frmMain.Form_Load      Event Description:服务器启动"_s}));
}

TEST_F(LogTest, ErrorLineFormatWithPositiveZeroAndNegativeNumbers) {
    log.WriteErrorLog(u"mdl_PDA.ReadFile", 13, u"Type mismatch");
    log.WriteErrorLog(u"m", 0, u"d");
    log.WriteErrorLog(u"frmMain.SendFile", -2147467259, u"未指定的错误");
    EXPECT_EQ(
        app.errorLog(),
        QStringList(
            {u"**********Error Log File*********"_s,
             u"[09:05:07]: Error Module:mdl_PDA.ReadFile      Error Number: 13      Error Description:Type mismatch"_s,
             u"[09:05:07]: Error Module:m      Error Number: 0      Error Description:d"_s,
             u"[09:05:07]: Error Module:frmMain.SendFile      Error Number:-2147467259      Error Description:未指定的错误"_s}));
}

TEST_F(LogTest, FilesAreGbkWithCrLfAndDailyNames) {
    log.WriteEventLog(u"m", u"中");
    EXPECT_EQ(
        app.readFile(u"Log/Event/20240315.txt"_s),
        QByteArray(
            "**********Event Log File*********\r\n[09:05:07]: Event Module:m      Event Description:\xD6\xD0\r\n"));
}

TEST_F(LogTest, BannerOnlyOnFirstEntryOfEachDay) {
    log.WriteEventLog(u"m", u"first");
    app.clock.moment = app.clock.moment.addSecs(1);
    log.WriteEventLog(u"m", u"second");
    EXPECT_EQ(app.eventLog(), QStringList({u"**********Event Log File*********"_s,
                                           u"[09:05:07]: Event Module:m      Event Description:first"_s,
                                           u"[09:05:08]: Event Module:m      Event Description:second"_s}));

    app.clock.moment = QDateTime(QDate(2024, 3, 16), QTime(0, 0, 1));
    log.WriteEventLog(u"m", u"next day");
    EXPECT_EQ(app.eventLog(), QStringList({u"**********Event Log File*********"_s,
                                           u"[00:00:01]: Event Module:m      Event Description:next day"_s}));
    EXPECT_TRUE(app.exists(u"Log/Event/20240315.txt"_s));
    EXPECT_FALSE(app.exists(u"Log/Error"_s)); // each kind's folder is made by its first entry
}

TEST_F(LogTest, EntriesAreDroppedWithoutLogFolder) {
    relvano::testing::TempAppFolder bare(false);
    bare.foundation->log.WriteEventLog(u"m", u"d");
    bare.foundation->log.WriteErrorLog(u"m", 1, u"d");
    EXPECT_FALSE(bare.exists(u"Log"_s));

    // Deleted while running: still nothing is created.
    QDir(app.path(u"Log"_s)).removeRecursively();
    log.WriteEventLog(u"m", u"d");
    EXPECT_FALSE(app.exists(u"Log"_s));
}

TEST_F(LogTest, FailedWriteIsSilent) {
    // A folder where today's file should be makes every write of the day fail.
    QDir().mkpath(app.path(u"Log/Error/20240315.txt"_s));
    log.WriteErrorLog(u"m", 1, u"d");
    EXPECT_TRUE(app.console.messages.isEmpty());
    EXPECT_TRUE(QFileInfo(app.path(u"Log/Error/20240315.txt"_s)).isDir());
}

TEST_F(LogTest, MakeLogFolderCreatesLogOnly) {
    relvano::testing::TempAppFolder bare(false);
    EXPECT_TRUE(bare.foundation->log.MakeLogFolder());
    EXPECT_TRUE(QFileInfo(bare.path(u"Log"_s)).isDir());
    EXPECT_FALSE(bare.exists(u"Log/Event"_s));
    EXPECT_TRUE(bare.foundation->log.MakeLogFolder()); // already there

    bare.writeFile(u"blocked/Log"_s, "a file, not a folder");
    const AppFolder blockedFolder(bare.path(u"blocked"_s));
    const Log blocked(blockedFolder, bare.clock);
    EXPECT_FALSE(blocked.MakeLogFolder());
}

namespace {

QStringList filesIn(const relvano::testing::TempAppFolder& app, const QString& kind) {
    return QDir(app.path(u"Log/"_s + kind)).entryList(QDir::Files, QDir::Name);
}

} // namespace

// The clock says 2024-03-15: with two days kept, the 13th, 14th and 15th stay.
TEST_F(LogTest, KeepDaysDeletesOnlyOlderDailyFilesAtOnceAndAtEachNewDay) {
    const QStringList others{u"20240101.txt.bak"_s, u"notes.txt"_s, u"20241399.txt"_s, u"2024031.txt"_s,
                             u"20240101.TXT"_s};
    for (const QString& kind : {u"Event"_s, u"Error"_s}) {
        for (const QString& name :
             QStringList{u"20240312.txt"_s, u"20240313.txt"_s, u"20240314.txt"_s, u"20231231.txt"_s} + others)
            app.writeFile(u"Log/"_s + kind + u'/' + name, "x\r\n");
    }

    app.foundation->log.setKeepDays(2);
    const QStringList kept = QStringList{u"20240313.txt"_s, u"20240314.txt"_s} + others;
    for (const QString& kind : {u"Event"_s, u"Error"_s}) {
        QStringList expected = kept;
        expected.sort();
        EXPECT_EQ(filesIn(app, kind), expected) << kind.toStdString();
    }

    // The first entry of the 17th deletes the 14th and before, in both folders.
    app.clock.moment = QDateTime(QDate(2024, 3, 17), QTime(0, 0, 1));
    log.WriteEventLog(u"m", u"d");
    QStringList expected = others + QStringList{u"20240317.txt"_s};
    expected.sort();
    EXPECT_EQ(filesIn(app, u"Event"_s), expected);
    expected = others;
    expected.sort();
    EXPECT_EQ(filesIn(app, u"Error"_s), expected);
}

TEST_F(LogTest, KeepDaysMissingZeroOrBadKeepsEverything) {
    struct Case {
        QByteArray setting; // the [Log] section of MainSet.ini; empty: none
        int days;
    };
    const Case cases[] = {{"", 0},
                          {"[Log]\r\nKeepDays=0\r\n", 0},
                          {"[Log]\r\nKeepDays=-3\r\n", 0},
                          {"[Log]\r\nKeepDays=two\r\n", 0},
                          {"[Log]\r\nKeepDays= 30 \r\n", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        app.writeFile(u"MainSet.ini"_s, c.setting);
        EXPECT_EQ(readLogKeepDays(app.foundation->profile), c.days);
    }
    app.writeFile(u"Log/Event/19990101.txt"_s, "x\r\n");
    EXPECT_EQ(deleteOldLogs(app.path(u"Log"_s), QDate(2024, 3, 15), 0), 0);
    EXPECT_TRUE(app.exists(u"Log/Event/19990101.txt"_s));
}
