// Sending only what changed: keeps what each PDA received whole (ReceivedTables.txt) and queues to
// a PDA only the table boxes whose data file differs from what it last received whole.
#pragma once

#include "console/ReceivedTablesFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace relvano::foundation {
class Foundation;
}

namespace relvano::console {

class DownloadConsole;

class MenuUpdater {
public:
    // What update did with one table box for one PDA.
    enum class Outcome { Queued, Unchanged, Missing };
    struct Counts {
        int queued = 0;
        int unchanged = 0;
        int missing = 0;
    };
    // Told before a queued table goes out, so that its line comes before the cell's.
    using Told = std::function<void(qint16 pdaNumber, const QString& table, Outcome outcome)>;

    // The foundation and the download console must outlive the updater.
    MenuUpdater(foundation::Foundation& foundation, const DownloadConsole& downloads);

    // Reads the record back (see loadReceivedTables); a damaged file is written again at once.
    void load();
    // Writes the record if a change could not be written yet.
    void saveIfPending();

    // A download to the PDA became sent: the PDA now holds the table whose bytes have this SHA-256.
    // The file is written at once.
    void tableReceived(qint16 pdaNumber, const QString& table, const QByteArray& sha256);

    // For each PDA in the given order, each table box in index order: Missing when the box's data
    // file does not exist; Unchanged when its SHA-256 is the one the PDA last received whole;
    // otherwise (a file that cannot be read included, so that SendFile reports it) Queued, and the
    // file goes to the PDA as 下载 sends it.
    Counts update(const QList<qint16>& pdaNumbers, const Told& told = {});

private:
    void save();

    foundation::Foundation& m_foundation;
    const DownloadConsole& m_downloads;
    ReceivedTables m_received;
    bool m_pending = false;     // a change not on disk yet
    bool m_saveFailing = false; // only the first failure in a row is reported
};

// "update: PDA <n> <table> queued|unchanged|missing".
QString updateLine(qint16 pdaNumber, const QString& table, MenuUpdater::Outcome outcome);
// "update: <q> queued, <u> unchanged".
QString updateSummaryLine(const MenuUpdater::Counts& counts);

} // namespace relvano::console
