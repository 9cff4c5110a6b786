/*
 * Keeps undelivered notifications in order in memory and mirrors them in a file of appended lines,
 * so that they outlast a restart. load fills the queue and the counters; append adds an entry
 * line, while removeOldest and dropBeyondLimit take from the front and add a done mark, or cut the
 * file back to its header once nothing waits. The file is opened on demand and closed after a
 * failed write, so the next write tries afresh while the queue in memory carries on. m_linesInFile
 * tells removeOldest when to compact the file through rewrite.
 */
#include "NotifyJournal.h"

#include "foundation/AtomicFile.h"
#include "foundation/Foundation.h"
#include "foundation/Profile.h"
#include "foundation/Settings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace relvano::host {

namespace {

constexpr char16_t SettingsModule[] = u"NotifyJournal.Settings";
constexpr char16_t LoadModule[] = u"NotifyJournal.Load";
constexpr char16_t SaveModule[] = u"NotifyJournal.Save";
constexpr char16_t DropModule[] = u"NotifyJournal.Drop";
constexpr qint32 ErrorOverflow = 6;
constexpr qint32 ErrorTypeMismatch = 13;

// A sequence that a hand-edited file may hold but counting never reaches in practice.
constexpr quint64 RenumberAbove = quint64(1) << 62;

// Delivered lines are only cleared away once they outnumber the waiting ones by this much, so
// that a long backlog is not rewritten for every delivery.
constexpr qsizetype SpareLines = 1024;

QString shown(const Notification& notification) {
    return QString::number(notification.pdaNumber) + u'|' + QString::number(notification.serialNumber) + u'|' +
           notification.fileName;
}

} // namespace

// Without a DiskSync from the caller, the journal's own m_diskSync does the flushing.
NotifyJournal::NotifyJournal(foundation::Foundation& foundation, const foundation::DiskSync* sync)
    : m_foundation(foundation)
    , m_sync(sync ? *sync : m_diskSync)
    , m_path(foundation.folder.path(NotifyJournalFileName)) {}

NotifyJournal::~NotifyJournal() {
    closeFile();
}

// Missing or blank text gives the default without a report. 0 is accepted and means that append
// drops each new entry again at once.
qint64 NotifyJournal::readLimit(foundation::Foundation& foundation) {
    const QString text = foundation::readProfileString(foundation.folder.path(foundation::MainSetFile), u"Notify",
                                                       u"JournalLimit");
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return DefaultLimit;
    bool isNumber = false;
    const qint64 limit = trimmed.toLongLong(&isNumber, 10);
    // toLongLong also takes a sign, so this check is what turns "+5" and "-5" away; a number too
    // large for qint64 already fails isNumber.
    const bool digitsOnly = std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isDigit(); });
    if (isNumber && digitsOnly && limit <= MaxLimit)
        return limit;
    foundation.reporter.ReportError(SettingsModule, ErrorTypeMismatch,
                                    QString(u"[Notify] JournalLimit=" + text + u" is not a whole number from 0 to " +
                                            QString::number(MaxLimit) + u"; " + QString::number(DefaultLimit) +
                                            u" is used"),
                                    foundation::ReportLogOnly);
    return DefaultLimit;
}

void NotifyJournal::load(qint64 limit) {
    // Set before the early returns, because append needs the limit even when there is no file or
    // it cannot be opened.
    m_limit = limit;
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_foundation.reporter.ReportError(LoadModule, static_cast<qint32>(file.error()),
                                          QString(m_path + u": " + file.errorString()), foundation::ReportLogOnly);
        return;
    }
    const JournalContents contents = parseJournal(file.readAll());
    file.close();
    if (contents.damagedLines > 0)
        m_foundation.reporter.ReportError(LoadModule, ErrorTypeMismatch,
                                          QString(m_path + u": " + QString::number(contents.damagedLines) +
                                                  u" damaged lines skipped, " +
                                                  QString::number(contents.waiting.size()) + u" notifications wait"),
                                          foundation::ReportLogOnly);
    m_waiting.assign(contents.waiting.begin(), contents.waiting.end());
    m_lastSequence = contents.lastSequence;
    m_linesInFile = 1 + contents.waiting.size() + contents.doneMarks + contents.damagedLines;
    // Sequences so high that counting on could leave the range a file may hold start again at 1.
    if (contents.doneMarks > 0 || contents.damagedLines > 0 || m_lastSequence > RenumberAbove)
        rewrite();
    // The file may hold more than the limit allows, for example after JournalLimit was lowered;
    // the oldest go first.
    dropBeyondLimit();
    countChanged();
}

void NotifyJournal::append(const Notification& notification) {
    const JournalEntry entry{++m_lastSequence, notification};
    m_waiting.push_back(entry);
    // A failed write does not lose the entry for this run: it stays in the queue for delivery, and
    // a later successful rewrite puts it in the file.
    if (writeLine(formatJournalEntry(entry), true))
        ++m_linesInFile;
    dropBeyondLimit();
    countChanged();
}

void NotifyJournal::dropBeyondLimit() {
    if (qint64(m_waiting.size()) <= m_limit)
        return;
    do {
        const JournalEntry dropped = m_waiting.front();
        m_waiting.pop_front();
        m_foundation.reporter.ReportError(DropModule, ErrorOverflow,
                                          QString(u"The journal holds at most " + QString::number(m_limit) +
                                                  u" notifications ([Notify] JournalLimit): " +
                                                  shown(dropped.notification) + u" is dropped"),
                                          foundation::ReportLogOnly);
    } while (qint64(m_waiting.size()) > m_limit);
    if (m_waiting.empty()) {
        resetWhenEmpty();
        return;
    }
    // One mark is written for the whole drop: with 4, 5 and 6 waiting and a limit of 1, the new
    // front is 6 and the mark names 5.
    if (writeLine(formatJournalDone(m_waiting.front().sequence - 1), true))
        ++m_linesInFile;
}

void NotifyJournal::removeOldest() {
    if (m_waiting.empty())
        return;
    // Read before the pop, as the mark needs the number of the entry that leaves.
    const quint64 sequence = m_waiting.front().sequence;
    m_waiting.pop_front();
    if (m_waiting.empty()) {
        resetWhenEmpty();
    } else {
        // Written at once: a crash from here on never delivers it again. A power cut may, which
        // the flush of the next write or of the shut-down narrows.
        if (writeLine(formatJournalDone(sequence), false))
            ++m_linesInFile;
        // With 10 notifications waiting, the file is rewritten once it has more than 2 * 10 + 1024
        // = 1044 lines.
        if (m_linesInFile > 2 * size() + SpareLines)
            rewrite();
    }
    countChanged();
}

// Flushes only a file that is already open; it never creates one.
void NotifyJournal::flush() {
    if (m_descriptor >= 0)
        (void)m_sync.flushFile(m_descriptor);
}

// On true the descriptor is open and ready for a line; on false the failure has gone to
// reportSaveFailure and nothing is left open.
bool NotifyJournal::openForAppend() {
    if (m_descriptor >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    // O_APPEND puts each write at the current end, so a line written after a truncate follows
    // directly, without a gap of zero bytes.
    m_descriptor = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (m_descriptor < 0) {
        reportSaveFailure(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(m_descriptor, &status) != 0) {
        reportSaveFailure(errno);
        closeFile();
        return false;
    }
    // A file with any content is taken to have its first line already.
    if (status.st_size > 0)
        return true;
    // A new file: its first line, and its name kept in the folder.
    const qsizetype headerSize = qsizetype(std::strlen(NotifyJournalHeader));
    int error = 0;
    if (::write(m_descriptor, NotifyJournalHeader, size_t(headerSize)) != headerSize)
        error = errno != 0 ? errno : EIO;
    else if ((error = m_sync.flushFile(m_descriptor)) == 0)
        error = m_sync.flushFolder(QFile::encodeName(QFileInfo(m_path).path()));
    // Emptied again after a failure, so that the next open finds size 0 and writes the first line
    // anew instead of appending to part of one.
    if (error != 0) {
        reportSaveFailure(error);
        (void)::ftruncate(m_descriptor, 0);
        closeFile();
        return false;
    }
    m_linesInFile = 1;
    return true;
}

// True only when the whole line is written and, if asked for, flushed; the callers count the line
// only then.
bool NotifyJournal::writeLine(const QByteArray& line, bool flushNow) {
    if (!openForAppend())
        return false;
    struct stat status {};
    // The size before the write is the point to return to on failure; when it cannot be read,
    // nothing is cut off.
    const bool sized = ::fstat(m_descriptor, &status) == 0;
    int error = 0;
    qsizetype written = 0;
    // write may take only part of the line, so the loop continues after the bytes already taken
    // and repeats an interrupted call.
    while (written < line.size()) {
        const ssize_t count = ::write(m_descriptor, line.constData() + written, size_t(line.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = count < 0 ? errno : EIO;
            break;
        }
        written += count;
    }
    if (error == 0 && flushNow)
        error = m_sync.flushFile(m_descriptor);
    if (error != 0) {
        // A line cut short would swallow the next one: the file goes back to where it was.
        if (sized)
            (void)::ftruncate(m_descriptor, status.st_size);
        reportSaveFailure(error);
        closeFile();
        return false;
    }
    m_saveFailing = false;
    return true;
}

void NotifyJournal::rewrite() {
    // The file is written anew with what waits, numbered from 1; the numbers in memory change only
    // once the file holds them, or later marks would name the wrong notifications.
    QByteArray bytes(NotifyJournalHeader);
    quint64 sequence = 0;
    for (const JournalEntry& entry : m_waiting)
        bytes.append(formatJournalEntry(JournalEntry{++sequence, entry.notification}));
    // Closed before the file is replaced, or later lines could go to the old one; the next write
    // opens it again by name.
    closeFile();
    foundation::FileWriteFailure failure;
    if (!foundation::writeFileAtomically(m_path, bytes, &failure, &m_sync)) {
        reportSaveFailure(failure.number);
        return;
    }
    // Entries 7, 8 and 9 become 1, 2 and 3, and the next append gets 4. After a failed write they
    // keep 7, 8 and 9.
    sequence = 0;
    for (JournalEntry& entry : m_waiting)
        entry.sequence = ++sequence;
    m_lastSequence = sequence;
    m_saveFailing = false;
    m_linesInFile = 1 + size();
}

void NotifyJournal::resetWhenEmpty() {
    // Nothing waits: the file goes back to its first line, flushed, so that nothing delivered is
    // read back after a restart.
    if (!openForAppend())
        return;
    const off_t headerSize = off_t(std::strlen(NotifyJournalHeader));
    int error = ::ftruncate(m_descriptor, headerSize) == 0 ? 0 : errno;
    if (error == 0)
        error = m_sync.flushFile(m_descriptor);
    if (error != 0) {
        reportSaveFailure(error);
        closeFile();
        return;
    }
    // Only the file starts over; m_lastSequence stays, so after entry 9 the next one is 10.
    m_linesInFile = 1;
}

void NotifyJournal::closeFile() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    // -1 means that no file is open and makes openForAppend open it again.
    m_descriptor = -1;
}

// Reports only the first of a series of failures, so that a full disk does not add a log entry for
// each notification. A successful writeLine or rewrite ends the series.
void NotifyJournal::reportSaveFailure(int error) {
    if (m_saveFailing)
        return;
    m_saveFailing = true;
    m_foundation.reporter.ReportError(SaveModule, error,
                                      QString(m_path + u": " + QString::fromLocal8Bit(std::strerror(error))),
                                      foundation::ReportLogOnly);
}

void NotifyJournal::countChanged() {
    // An append at the limit adds one and drops one, so the count is the same and the observer is
    // not called.
    if (size() == m_shownCount)
        return;
    // Stored before the call, so that an observer that changes the journal again is compared with
    // the new count.
    m_shownCount = size();
    if (m_countObserver)
        m_countObserver(m_shownCount);
}

} // namespace relvano::host
