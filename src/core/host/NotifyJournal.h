// The notification journal of a running server: the upload notifications that could not reach
// the host wait here, in NotifyJournal.txt, until it is back, also across a restart or a crash of
// the server. The host channel decides when to add and when one was delivered.
#pragma once

#include "NotifyJournalFile.h"
#include "foundation/DiskSync.h"

#include <QString>
#include <deque>
#include <functional>

namespace relvano::foundation {
class Foundation;
}

namespace relvano::host {

class NotifyJournal {
public:
    static constexpr qint64 DefaultLimit = 100000;
    static constexpr qint64 MaxLimit = 100000000;

    // The foundation and sync (when given; null: the disk's own flushes) must outlive the journal.
    explicit NotifyJournal(foundation::Foundation& foundation, const foundation::DiskSync* sync = nullptr);
    ~NotifyJournal();
    NotifyJournal(const NotifyJournal&) = delete;
    NotifyJournal& operator=(const NotifyJournal&) = delete;

    // [Notify] JournalLimit of MainSet.ini: a whole number from 0 to 100,000,000; missing or empty
    // gives 100,000, and so does anything else, with an error line under "NotifyJournal.Settings".
    static qint64 readLimit(foundation::Foundation& foundation);

    // Reads the file back and keeps at most limit notifications from now on. Lines that are not
    // whole are skipped, with one error line under "NotifyJournal.Load"; a file that held delivered
    // or damaged lines is then written anew without them. Beyond the limit the oldest are dropped.
    void load(qint64 limit);

    bool isEmpty() const { return m_waiting.empty(); }
    qsizetype size() const { return qsizetype(m_waiting.size()); }
    // The notification that waits longest; only when not empty.
    const Notification& oldest() const { return m_waiting.front().notification; }

    // Adds a notification at the end. It is written and flushed to the disk before this returns. A
    // write that fails gives an error line under "NotifyJournal.Save" (once until one succeeds); the
    // notification still waits while the server runs. Beyond the limit the oldest are dropped, each
    // with an error line under "NotifyJournal.Drop".
    void append(const Notification& notification);
    // The oldest was delivered: it is marked done in the file at once (flushed with the next flush).
    void removeOldest();
    // Flushes what was written to the disk (at shut-down).
    void flush();

    // Called with the number waiting whenever it changes (from 0 at first).
    void setCountObserver(std::function<void(qsizetype)> observer) { m_countObserver = std::move(observer); }

    QString path() const { return m_path; }

private:
    void dropBeyondLimit();
    bool writeLine(const QByteArray& line, bool flushNow);
    bool openForAppend();
    void closeFile();
    void rewrite();
    void resetWhenEmpty();
    void reportSaveFailure(int error);
    void countChanged();

    foundation::Foundation& m_foundation;
    const foundation::DiskSync m_diskSync;
    const foundation::DiskSync& m_sync;
    const QString m_path;
    std::deque<JournalEntry> m_waiting;
    qint64 m_limit = DefaultLimit;
    quint64 m_lastSequence = 0;
    qsizetype m_linesInFile = 0;
    int m_descriptor = -1;
    bool m_saveFailing = false;
    qsizetype m_shownCount = 0;
    std::function<void(qsizetype)> m_countObserver;
};

} // namespace relvano::host
