// The notification journal: its file read back whole or in part, what waits across a restart, the
// limit, and the flush that comes before an added notification counts as kept.
#include "host/NotifyJournal.h"
#include "host/NotifyJournalFile.h"
#include "support/RecordingDiskSync.h"
#include "support/TempAppFolder.h"

#include <gtest/gtest.h>


using namespace relvano::host;
using relvano::testing::TempAppFolder;
using relvano::testing::writeMainSet;

namespace {

// Checks the journal at two levels: parseJournal and formatJournalEntry on plain bytes, and
// NotifyJournal on a file in a temporary application folder. The restart tests share that folder
// between journals: the first loads, appends and removes, then another one on the same foundation
// loads what was left. Here load comes before any append or removal, since it takes in the file
// and the limit. Two helpers turn parsed entries or a live journal into a plain notification list,
// so that content and order are compared in one step.
Notification note(qint32 pda, qint16 serial, const QString& name) {
    return Notification{pda, serial, name};
}

// Leaves out the sequence numbers, so the comparison covers notifications and their order but not
// how they were numbered.
QList<Notification> waitingIn(const JournalContents& contents) {
    QList<Notification> notifications;
    for (const JournalEntry& entry : contents.waiting)
        notifications.append(entry.notification);
    return notifications;
}

// Empties the journal as a side effect. Each removal also reaches the file, so a journal loaded
// afterwards finds none of these notifications.
QList<Notification> drain(NotifyJournal& journal) {
    QList<Notification> notifications;
    while (!journal.isEmpty()) {
        notifications.append(journal.oldest());
        journal.removeOldest();
    }
    return notifications;
}

struct ParseCase {
    const char* what;
    QByteArray bytes;
    QList<Notification> waiting;
    // Counts lines, not bytes or fields. A missing or wrong first line adds one as well, even when
    // the entries behind it are read.
    qsizetype damagedLines;
};

// A damaged line costs that line alone, and reading goes on behind it. The done mark is
// cumulative: in "all done" the single mark for sequence 2 also settles entry 1, which has no mark
// of its own.
TEST(NotifyJournalFileTest, ReadsWhatIsWholeAndCountsTheRest) {
    const QByteArray header = NotifyJournalHeader;
    // An entry line is a plus sign, the sequence, the PDA number, the serial and the name,
    // separated by tabs and ended by a line feed. The last line counts as whole only with that
    // line feed.
    const QByteArray one = "+\t1\t5\t17\tO5.TXT\n";
    const QByteArray two = "+\t2\t6\t-3\tO6.TXT\n";
    const QByteArray three = "+\t3\t5\t18\tO5_2.TXT\n";
    const QList<ParseCase> cases = {
        {"empty file", "", {}, 0},
        {"header only", header, {}, 0},
        {"three waiting", header + one + two + three,
         {note(5, 17, u"O5.TXT"_qs), note(6, -3, u"O6.TXT"_qs), note(5, 18, u"O5_2.TXT"_qs)}, 0},
        {"the first two done", header + one + two + "-\t1\n" + three + "-\t2\n", {note(5, 18, u"O5_2.TXT"_qs)}, 0},
        {"all done", header + one + two + "-\t2\n", {}, 0},
        {"last line cut short", header + one + "+\t2\t6\t1\tO6.T", {note(5, 17, u"O5.TXT"_qs)}, 1},
        {"a damaged line between good ones", header + one + "+\t2\tx\t1\tO6.TXT\n" + three,
         {note(5, 17, u"O5.TXT"_qs), note(5, 18, u"O5_2.TXT"_qs)}, 1},
        {"a wrong first line", "relvano notify journal 9\n" + one, {note(5, 17, u"O5.TXT"_qs)}, 1},
        {"no header, entries still read", one, {note(5, 17, u"O5.TXT"_qs)}, 1},
        {"a sequence that does not rise", header + two + one, {note(6, -3, u"O6.TXT"_qs)}, 1},
        {"serial beyond 16 bits", header + "+\t1\t5\t40000\tO5.TXT\n", {}, 1},
        {"a sequence beyond 63 bits", header + "+\t9999999999999999999\t5\t1\tO5.TXT\n", {}, 1},
        {"the lowest serial", header + "+\t1\t5\t-32768\tO5.TXT\n", {note(5, -32768, u"O5.TXT"_qs)}, 0},
        {"below the lowest serial", header + "+\t1\t5\t-32769\tO5.TXT\n", {}, 1},
        {"a leading zero", header + "+\t01\t5\t1\tO5.TXT\n", {}, 1},
        {"a field missing", header + "+\t1\t5\tO5.TXT\n", {}, 1},
        {"a done mark that is not a number", header + one + "-\tone\n", {note(5, 17, u"O5.TXT"_qs)}, 1},
        {"a bad escape", header + "+\t1\t5\t1\tO\\x.TXT\n", {}, 1},
        {"not UTF-8", header + "+\t1\t5\t1\tO\xFF.TXT\n", {}, 1},
        {"a NUL run from a power cut", header + one + QByteArray(40, '\0') + "\n" + three,
         {note(5, 17, u"O5.TXT"_qs), note(5, 18, u"O5_2.TXT"_qs)}, 1},
    };
    // The case name goes into the failure text, because a line number would be the same for the
    // whole table.
    for (const ParseCase& c : cases) {
        const JournalContents contents = parseJournal(c.bytes);
        EXPECT_EQ(waitingIn(contents), c.waiting) << c.what;
        EXPECT_EQ(contents.damagedLines, c.damagedLines) << c.what;
    }
}

// Tab, line feed, carriage return and backslash have a meaning in the file, so names holding them
// must be escaped on writing and restored on reading. The name with a backslash before a t must
// not come back as a tab, and an empty name is still a valid last field.
TEST(NotifyJournalFileTest, EveryNameReadsBackAsWritten) {
    for (const QString& name : {u"O5.TXT"_qs, u"点菜|单.TXT"_qs, u"tab\there.TXT"_qs, u"back\\slash\\t"_qs,
                                u"line\nend\r.TXT"_qs, u""_qs}) {
        const JournalEntry entry{41, note(-7, -32768, name)};
        const JournalContents contents = parseJournal(NotifyJournalHeader + formatJournalEntry(entry));
        // Must stop the test on failure, since the next line takes element 0. A raw line feed in
        // the name would already split the entry and change this count.
        ASSERT_EQ(contents.waiting.size(), 1) << name.toStdString();
        EXPECT_EQ(contents.waiting[0].notification, entry.notification) << name.toStdString();
        EXPECT_EQ(contents.lastSequence, 41u);
    }
}

TEST(NotifyJournalTest, WhatWaitsComesBackAfterARestartAndWhatWasDeliveredDoesNot) {
    TempAppFolder app;
    {
        // This journal lives only inside the block, so the one created after it knows nothing but
        // the file.
        NotifyJournal journal(*app.foundation);
        journal.load(NotifyJournal::DefaultLimit);
        journal.append(note(1, 1, u"A.TXT"_qs));
        journal.append(note(2, 1, u"B.TXT"_qs));
        journal.append(note(1, 2, u"C.TXT"_qs));
        journal.removeOldest(); // A delivered
        // No shut-down flush: as after a crash of the server.
    }
    NotifyJournal restarted(*app.foundation);
    restarted.load(NotifyJournal::DefaultLimit);
    // Comparing through drain has a second use: it delivers B and C, which brings the file to the
    // state checked next.
    EXPECT_EQ(drain(restarted), (QList<Notification>{note(2, 1, u"B.TXT"_qs), note(1, 2, u"C.TXT"_qs)}));
    // Everything delivered: the file keeps only its first line.
    EXPECT_EQ(app.readFile(QString::fromUtf16(NotifyJournalFileName)), QByteArray(NotifyJournalHeader));
    // A file holding just its first line must load as an empty journal, without counting as
    // damage.
    NotifyJournal again(*app.foundation);
    again.load(NotifyJournal::DefaultLimit);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_TRUE(app.errorLog().isEmpty()) << app.errorLog().join(u'\n').toStdString();
}

// Of the five lines after the header, "+ 2 garbage" and the cut "+ 4 7" are damaged, entry 1 is
// settled by its done mark, and entry 3 is left waiting. That gives one notification and a count
// of 2 in a single error line.
TEST(NotifyJournalTest, ADamagedFileGivesWhatIsWholeWithOneErrorLineAndIsWrittenAnew) {
    TempAppFolder app;
    app.writeFile(QString::fromUtf16(NotifyJournalFileName),
                  QByteArray(NotifyJournalHeader) + "+\t1\t5\t17\tO5.TXT\n+\t2\tgarbage\n-\t1\n+\t3\t6\t1\tO6.TXT\n+\t4\t7");
    NotifyJournal journal(*app.foundation);
    journal.load(NotifyJournal::DefaultLimit);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal.oldest(), note(6, 1, u"O6.TXT"_qs));
    const QStringList errors = app.errorLog().filter(u"NotifyJournal.Load"_qs);
    ASSERT_EQ(errors.size(), 1) << app.errorLog().join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].contains(u"2 damaged lines"_qs)) << errors[0].toStdString();
    // Written anew without the damage: a later notification is not glued to the cut line.
    journal.append(note(8, 2, u"O8.TXT"_qs));
    // Reads the file directly instead of loading it again, because a load would itself clear the
    // damage this check looks for.
    const JournalContents contents = parseJournal(app.readFile(QString::fromUtf16(NotifyJournalFileName)));
    EXPECT_EQ(contents.damagedLines, 0);
    EXPECT_EQ(waitingIn(contents), (QList<Notification>{note(6, 1, u"O6.TXT"_qs), note(8, 2, u"O8.TXT"_qs)}));
}

TEST(NotifyJournalTest, BeyondTheLimitTheOldestAreDroppedEachWithAnErrorLine) {
    TempAppFolder app;
    // The limit takes the way through the settings file here, so this test also covers readLimit
    // handing its value to load.
    writeMainSet(app, {u"[Notify]"_qs, u"JournalLimit=2"_qs});
    NotifyJournal journal(*app.foundation);
    journal.load(NotifyJournal::readLimit(*app.foundation));
    // With room for two, serials 1 and 2 fit, serial 3 pushes out 1, and serial 4 pushes out 2.
    for (int serial = 1; serial <= 4; ++serial)
        journal.append(note(3, qint16(serial), u"O3_"_qs + QString::number(serial) + u".TXT"_qs));
    const QStringList drops = app.errorLog().filter(u"NotifyJournal.Drop"_qs);
    ASSERT_EQ(drops.size(), 2) << app.errorLog().join(u'\n').toStdString();
    // The error line must hold PDA number, serial and name, so that a dropped notification can
    // still be identified from the log.
    EXPECT_TRUE(drops[0].contains(u"3|1|O3_1.TXT"_qs)) << drops[0].toStdString();
    EXPECT_TRUE(drops[1].contains(u"3|2|O3_2.TXT"_qs)) << drops[1].toStdString();

    NotifyJournal restarted(*app.foundation);
    restarted.load(2);
    EXPECT_EQ(drain(restarted), (QList<Notification>{note(3, 3, u"O3_3.TXT"_qs), note(3, 4, u"O3_4.TXT"_qs)}));
}

TEST(NotifyJournalTest, TheLimitSettingTakesWholeNumbersOnly) {
    const QList<std::pair<QString, qint64>> cases = {
        {u""_qs, 100000}, {u"0"_qs, 0}, {u" 250 "_qs, 250}, {u"100000000"_qs, 100000000},
        {u"100000001"_qs, 100000}, {u"-1"_qs, 100000}, {u"ten"_qs, 100000}, {u"1e3"_qs, 100000},
    };
    // A new folder for each text keeps the error line of one case out of the count of the next.
    for (const auto& [text, limit] : cases) {
        TempAppFolder app;
        writeMainSet(app, {u"[Notify]"_qs, u"JournalLimit="_qs + text});
        EXPECT_EQ(NotifyJournal::readLimit(*app.foundation), limit) << text.toStdString();
        // The value 100000 has two meanings here: the quiet default for an empty setting, and the
        // fallback for a refused text, which must log one line. The text "100000" itself is
        // therefore not among the cases, as this test would take it for refused.
        const bool valid = limit != 100000 || text.isEmpty();
        EXPECT_EQ(app.errorLog().filter(u"NotifyJournal.Settings"_qs).size(), valid ? 0 : 1) << text.toStdString();
    }
}

TEST(NotifyJournalTest, AnAddedNotificationIsFlushedBeforeAppendReturns) {
    TempAppFolder app;
    QStringList flushes;
    relvano::testing::RecordingDiskSync sync(flushes);
    NotifyJournal journal(*app.foundation, &sync);
    journal.load(NotifyJournal::DefaultLimit);
    journal.append(note(9, 4, u"O9.TXT"_qs));
    // Checked straight after append, with no waiting in between, so a flush put off until later
    // would fail. The last recorded flush must already hold the complete entry line, including its
    // line feed.
    ASSERT_FALSE(flushes.isEmpty());
    EXPECT_TRUE(flushes.last().startsWith(u"file "_qs) && flushes.last().endsWith(u"+\t1\t9\t4\tO9.TXT\n"_qs))
        << flushes.join(u'|').toStdString();
}

} // namespace
