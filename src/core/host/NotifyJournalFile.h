// The notification journal's file, NotifyJournal.txt in the application folder: the upload
// notifications that wait for the host, across restarts and crashes. UTF-8 text, LF line ends,
// only ever appended to between rewrites. The first line is "relvano notify journal 1"; then
//   "+" TAB sequence TAB PDA number TAB serial number TAB file name   a notification that waits
//   "-" TAB sequence                                                   every notification up to this
//                                                                      sequence is done (delivered
//                                                                      or dropped)
// Sequences are decimal and rise through the file. Notifications are delivered and dropped oldest
// first, so what is done is always a prefix and one number says it. In the file name a backslash,
// a tab, LF and CR are written \\, \t, \n and \r.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace relvano::host {

inline constexpr char16_t NotifyJournalFileName[] = u"NotifyJournal.txt";
inline constexpr char NotifyJournalHeader[] = "relvano notify journal 1\n";

// One upload notification, as SendNotify is given it.
struct Notification {
    qint32 pdaNumber = 0;
    qint16 serialNumber = 0;
    QString fileName;

    friend bool operator==(const Notification&, const Notification&) = default;
};

struct JournalEntry {
    quint64 sequence = 0;
    Notification notification;
};

QByteArray formatJournalEntry(const JournalEntry& entry);
QByteArray formatJournalDone(quint64 sequence);

// What a journal file holds. A line that is not whole (no line end, a field missing or not a
// number, a sequence that does not rise, a name that is not UTF-8 or holds a bad escape) is
// skipped and counted; the lines around it still count, so a damaged file gives what is whole.
struct JournalContents {
    QList<JournalEntry> waiting;  // the entries after the last done mark, oldest first
    quint64 lastSequence = 0;     // the highest sequence the file names, done or not
    qsizetype doneMarks = 0;      // lines that mark notifications done
    qsizetype damagedLines = 0;   // lines skipped, a wrong first line included
};
JournalContents parseJournal(const QByteArray& bytes);

} // namespace relvano::host
