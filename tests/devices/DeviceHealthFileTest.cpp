// The health file: what is written reads back the same; a missing, empty or damaged file gives an
// empty book and one error line, never more. Also the [Devices] settings' values.
#include "devices/DeviceHealthFile.h"
#include "devices/DeviceHealthSettings.h"
#include "support/TempAppFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace relvano;
using namespace relvano::testing;

namespace {

// A text ending in Z gives a UTC time. A text Qt cannot parse would give an invalid QDateTime, the
// same value sampleRecords uses for a device with no time of hearing, so a typing slip here would
// pass as an empty time.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// The expected book of this file's tests, chosen for its edges: a device with counts but no time,
// one with a time and zero counts, the highest type 255 with a negative number, and a count of
// 9000000000 that does not fit 32 bits. The keys are listed out of order on purpose of the first
// test, which expects them sorted.
devices::DeviceHealth::Records sampleRecords() {
    return {
        {devices::DeviceKey{3, 7}, devices::HealthRecord{utc("2024-03-15T09:05:07Z"), 12, 11}},
        {devices::DeviceKey{3, 12}, devices::HealthRecord{QDateTime(), 3, 0}},
        {devices::DeviceKey{0, 0}, devices::HealthRecord{utc("2024-03-14T23:59:59Z"), 0, 0}},
        {devices::DeviceKey{255, -4}, devices::HealthRecord{utc("1999-12-31T00:00:00Z"), 9000000000, 1}},
    };
}

// Pins the exact bytes as well as the round trip, because a change made alike to writer and parser
// would pass the round trip and still make existing files unreadable.
TEST(DeviceHealthFileTest, WrittenBookReadsBackTheSameInTypeAndNumberOrder) {
    const QByteArray bytes = devices::formatDeviceHealth(sampleRecords());
    // A header line comes first, then one line a device with five fields parted by tabs. Sorting
    // is by value: type 3 stands before 255, and number 7 before 12, where text order would put
    // "12" first. A record without a time keeps its place as an empty field, hence the two tabs
    // after 12.
    EXPECT_EQ(bytes, QByteArray("relvano device health 1\n"
                                "0\t0\t2024-03-14T23:59:59Z\t0\t0\n"
                                "3\t7\t2024-03-15T09:05:07Z\t12\t11\n"
                                "3\t12\t\t3\t0\n"
                                "255\t-4\t1999-12-31T00:00:00Z\t9000000000\t1\n"));
    const devices::DeviceHealthReadResult read = devices::parseDeviceHealth(bytes);
    // The message after << is evaluated only when the assertion fails, so failure is dereferenced
    // only when it holds a value.
    ASSERT_FALSE(read.failure.has_value()) << read.failure->second.toStdString();
    EXPECT_EQ(read.records, sampleRecords());
}

// Each case damages one thing, so a parser that drops a single check fails under that case's name.
// The good line in front of a bad one shows that records already read are thrown away too, not
// kept as half a book.
TEST(DeviceHealthFileTest, BadFilesGiveAnEmptyBookAndOneErrorLine) {
    const QByteArray header = "relvano device health 1\n";
    const QByteArray good = "3\t7\t2024-03-15T09:05:07Z\t12\t11\n";
    // Two error numbers are told apart: 62 when the file holds nothing but blank lines, 321 when
    // there is content that does not follow the format.
    struct Case {
        const char* name;
        QByteArray bytes;
        qint32 errorNumber;
    } cases[] = {
        {"empty", QByteArray(), 62},
        {"blank lines only", QByteArray("\n\r\n  \n"), 62},
        {"another header", "relvano device health 2\n" + good, 321},
        {"no header", good, 321},
        {"cut off in a line", header + good + "3\t8\t2024-03-1", 321},
        {"four fields", header + "3\t7\t\t12\n", 321},
        {"six fields", header + "3\t7\t\t12\t1\t1\n", 321},
        {"type beyond 255", header + "256\t7\t\t1\t1\n", 321},
        {"number not a number", header + "3\tseven\t\t1\t1\n", 321},
        {"negative count", header + "3\t7\t\t-1\t1\n", 321},
        {"count with a plus sign", header + "3\t7\t\t+1\t1\n", 321},
        {"count too large", header + "3\t7\t\t99999999999999999999\t1\n", 321},
        {"local time without Z", header + "3\t7\t2024-03-15T09:05:07\t1\t1\n", 321},
        {"impossible date", header + "3\t7\t2024-02-30T09:05:07Z\t1\t1\n", 321},
        {"fraction of a minute", header + "3\t7\t2024-03-15T09:05.07Z\t1\t1\n", 321},
        {"space for T", header + "3\t7\t2024-03-15 09:05:07Z\t1\t1\n", 321},
        {"device twice", header + good + good, 321},
        {"binary junk", header + QByteArray("\0\xff\xfe\t\x01", 5) + "\n", 321},
    };
    // Each case gets a folder of its own, so the error log starts empty and the line count below
    // belongs to this case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempAppFolder app;
        app.writeFile(QStringLiteral("DeviceHealth.txt"), c.bytes);
        devices::DeviceHealth health;
        health.replaceRecords(sampleRecords()); // whatever was there before is gone
        // The return value tells only that nothing was loaded; a missing file gives false as well,
        // and the error log makes the difference.
        EXPECT_FALSE(devices::loadDeviceHealth(*app.foundation, health));
        EXPECT_TRUE(health.records().isEmpty());
        const QStringList errors = app.errorLog();
        // This must be an ASSERT: errors[1] is read next and would be out of range in a shorter
        // list.
        ASSERT_EQ(errors.size(), 2) << errors.join(u'\n').toStdString(); // banner and one line
        EXPECT_TRUE(errors[1].contains(QStringLiteral("Error Module:DeviceHealth.Load")));
        // The blank after the number is part of the pattern. It keeps 62 from matching a longer
        // number such as 621.
        EXPECT_TRUE(errors[1].contains(QStringLiteral("Error Number: %1 ").arg(c.errorNumber)));
        EXPECT_TRUE(errors[1].endsWith(QStringLiteral("device health starts empty")));
        // A damaged health file is reported in the log only; no message box comes up.
        EXPECT_TRUE(app.console.messages.isEmpty());
    }
}

TEST(DeviceHealthFileTest, AMissingFileIsAFirstStartWithoutAnErrorLine) {
    TempAppFolder app;
    // The removal guarantees the precondition whatever the temporary folder starts out with;
    // remove just returns false when there is no such file.
    QFile::remove(app.path(QStringLiteral("DeviceHealth.txt")));
    devices::DeviceHealth health;
    // The book is filled first, so that an empty book afterwards proves that loading cleared it.
    health.replaceRecords(sampleRecords());
    EXPECT_FALSE(devices::loadDeviceHealth(*app.foundation, health));
    EXPECT_TRUE(health.records().isEmpty());
    // Zero lines means not even the banner, which is written along with the first error.
    EXPECT_EQ(app.errorLog().size(), 0);
}

TEST(DeviceHealthFileTest, SavedFileLoadsBackAndAFailedSaveKeepsTheOldFile) {
    TempAppFolder app;
    devices::DeviceHealth health;
    health.replaceRecords(sampleRecords());
    ASSERT_TRUE(devices::saveDeviceHealth(*app.foundation, health));
    // A second, empty book takes the loaded records, so they can only have come from the file.
    devices::DeviceHealth loaded;
    ASSERT_TRUE(devices::loadDeviceHealth(*app.foundation, loaded));
    EXPECT_EQ(loaded.records(), sampleRecords());
    EXPECT_EQ(app.errorLog().size(), 0);

    // The health file's name taken by a folder: the write fails, is reported once, nothing else moves.
    TempAppFolder blocked;
    // A file and a folder cannot share a name, so the file has to go before mkdir can succeed.
    QFile::remove(blocked.path(QStringLiteral("DeviceHealth.txt")));
    ASSERT_TRUE(QDir(blocked.dir.path()).mkdir(QStringLiteral("DeviceHealth.txt")));
    EXPECT_FALSE(devices::saveDeviceHealth(*blocked.foundation, health));
    // With false as the last argument the save fails just the same but writes no line of its own.
    // The log therefore holds the banner and the line of the first call, two in all.
    EXPECT_FALSE(devices::saveDeviceHealth(*blocked.foundation, health, false));
    const QStringList errors = blocked.errorLog();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains(QStringLiteral("Error Module:DeviceHealth.Save")));
}

// Empty or blank text means the default of 30, and blanks around a number are ignored. Whole
// numbers from 0 to 525600 are taken; a sign, a fraction, a unit or a larger number gives no
// value, which leaves the fallback to the caller.
TEST(DeviceHealthSettingsTest, StaleMinutesValues) {
    struct Case {
        const char* text;
        std::optional<qint32> minutes;
    } cases[] = {
        {"", 30},       {"  ", 30}, {"30", 30},  {" 45 ", 45}, {"0", 0},      {"1", 1},    {"525600", 525600},
        {"525601", {}}, {"-5", {}}, {"1.5", {}}, {"abc", {}},  {"15min", {}}, {"+15", {}}, {"99999999999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(devices::DeviceHealthSettings::staleMinutesOf(QString::fromLatin1(c.text)), c.minutes);
    }
}

// An unusable StaleMinutes falls back to 30 and costs one error line, while an absent one gives 30
// silently. Tracking is on unless Health=0 is set.
TEST(DeviceHealthSettingsTest, ReadFromMainSetWithoutChangingIt) {
    struct Case {
        QStringList lines;
        bool tracking;
        qint32 staleMinutes;
        int errorLines;
    } cases[] = {
        {{QStringLiteral("[NotifyMode]"), QStringLiteral("Mode=SCK")}, true, 30, 0},
        {{QStringLiteral("[Devices]"), QStringLiteral("StaleMinutes=10")}, true, 10, 0},
        {{QStringLiteral("[Devices]"), QStringLiteral("StaleMinutes=0"), QStringLiteral("Health=1")}, true, 0, 0},
        {{QStringLiteral("[Devices]"), QStringLiteral("StaleMinutes=half an hour")}, true, 30, 1},
        {{QStringLiteral("[Devices]"), QStringLiteral("Health=0")}, false, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(u' ').toStdString());
        TempAppFolder app;
        writeMainSet(app, c.lines);
        // The bytes are kept before reading, so that a default written back into MainSet.ini would
        // show up in the comparison.
        const QByteArray before = app.readFile(QStringLiteral("MainSet.ini"));
        const devices::DeviceHealthSettings settings = devices::DeviceHealthSettings::read(*app.foundation);
        EXPECT_EQ(settings.tracking, c.tracking);
        EXPECT_EQ(settings.staleMinutes, c.staleMinutes);
        EXPECT_EQ(app.readFile(QStringLiteral("MainSet.ini")), before);
        // The banner is not counted. An empty log gives 0 - 1 = -1, which qMax lifts to 0; a log
        // of banner and one error gives 1.
        EXPECT_EQ(qMax(0, int(app.errorLog().size()) - 1), c.errorLines);
    }
}

} // namespace
