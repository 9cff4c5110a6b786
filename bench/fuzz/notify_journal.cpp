// Fuzz target: the notification journal NotifyJournal.txt as a crash, a damaged disk or a hand
// edit may leave it. Besides not crashing: the journal takes exactly the notifications the file
// holds whole, in order; once read it is left in a form without damage; what was delivered never
// comes back after a restart and what waits is never lost, also after a new one was added.
//
// Input: the first byte says how many waiting notifications are delivered before the restart;
// the rest is the file's bytes.
#include "FuzzSupport.h"
#include "host/NotifyJournal.h"
#include "host/NotifyJournalFile.h"

#include <QFile>

using namespace relvano;

namespace {

// The flushes cost nothing here: what is checked is what the file holds, not the disk.
class NoFlush : public foundation::DiskSync {
public:
    void startFlush(int) const override {}
    int flushFile(int) const override { return 0; }
    int flushFolder(const QByteArray&) const override { return 0; }
};

QList<host::Notification> notificationsOf(const QList<host::JournalEntry>& entries) {
    QList<host::Notification> notifications;
    for (const host::JournalEntry& entry : entries)
        notifications.append(entry.notification);
    return notifications;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzing::initialise();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int deliveries = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    fuzzing::ScratchFolder& folder = fuzzing::scratchFolder();
    folder.reset();
    folder.writeFile(QString::fromUtf16(host::NotifyJournalFileName), bytes);
    const NoFlush noFlush;
    const host::JournalContents contents = host::parseJournal(bytes);
    QList<host::Notification> expected = notificationsOf(contents.waiting);

    {
        host::NotifyJournal journal(*folder.foundation, &noFlush);
        journal.load(host::NotifyJournal::MaxLimit);
        if (journal.size() != expected.size())
            fuzzing::fail("the journal holds another number of notifications than the file");
        // Once read, the file holds what waits and nothing damaged.
        const host::JournalContents reread = host::parseJournal(fileBytes(journal.path()));
        if (reread.damagedLines != 0 || notificationsOf(reread.waiting) != expected)
            fuzzing::fail("the file read back is not what waits, without damage");
        for (int count = 0; count < deliveries && !journal.isEmpty(); ++count) {
            if (!(journal.oldest() == expected.first()))
                fuzzing::fail("notifications come out of the journal in another order");
            expected.removeFirst();
            journal.removeOldest();
        }
        // No shut-down flush: as after a crash.
    }
    {
        host::NotifyJournal restarted(*folder.foundation, &noFlush);
        restarted.load(host::NotifyJournal::MaxLimit);
        if (restarted.size() != expected.size())
            fuzzing::fail("after a restart another number of notifications waits");
        const host::Notification added{int(size), qint16(deliveries), QStringLiteral("ADDED.TXT")};
        restarted.append(added);
        expected.append(added);
    }
    host::NotifyJournal again(*folder.foundation, &noFlush);
    again.load(host::NotifyJournal::MaxLimit);
    QList<host::Notification> waiting;
    while (!again.isEmpty()) {
        waiting.append(again.oldest());
        again.removeOldest();
    }
    if (waiting != expected)
        fuzzing::fail("what waits across restarts is not what was left, in order");
    if (!folder.strayEntries({QString::fromUtf16(host::NotifyJournalFileName)}).isEmpty())
        fuzzing::fail("the journal wrote beside its file");
    return 0;
}
