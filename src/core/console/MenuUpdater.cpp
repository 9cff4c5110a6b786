/*
 * Decides for each PDA and table box whether the data file has to be sent again. The record of
 * received digests is the shared state: load fills it, tableReceived changes it and writes it out,
 * and update only reads it. Queuing a table therefore does not mark it as received; until
 * tableReceived is called for it, a further update queues it again. Call load before update, or
 * tables the PDAs already hold count as new.
 */
#include "MenuUpdater.h"

#include "console/DownloadConsole.h"
#include "foundation/Foundation.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <optional>

namespace relvano::console {

namespace {

// The SHA-256 of the file's bytes now; nothing when it cannot be read.
std::optional<QByteArray> sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file through to its end; false means the read failed, so no digest of a partial
    // file is returned.
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

QString outcomeName(MenuUpdater::Outcome outcome) {
    switch (outcome) {
    case MenuUpdater::Outcome::Queued:
        return QStringLiteral("queued");
    case MenuUpdater::Outcome::Unchanged:
        return QStringLiteral("unchanged");
    case MenuUpdater::Outcome::Missing:
        return QStringLiteral("missing");
    }
    return {};
}

} // namespace

MenuUpdater::MenuUpdater(foundation::Foundation& foundation, const DownloadConsole& downloads)
    : m_foundation(foundation)
    , m_downloads(downloads) {}

void MenuUpdater::load() {
    bool damaged = false;
    m_received = loadReceivedTables(m_foundation, &damaged);
    if (damaged)
        save();
}

void MenuUpdater::saveIfPending() {
    if (m_pending)
        save();
}

void MenuUpdater::save() {
    // The last argument asks for a report only when the previous save worked. A success clears
    // both flags, so a later failure is reported afresh, while a failed change stays in m_received
    // for the next try.
    const bool saved = saveReceivedTables(m_foundation, m_received, !m_saveFailing);
    m_saveFailing = !saved;
    m_pending = !saved;
}

void MenuUpdater::tableReceived(qint16 pdaNumber, const QString& table, const QByteArray& sha256) {
    QByteArray& kept = m_received[ReceivedKey{pdaNumber, table}];
    // The same digest again needs no write, unless an earlier one failed: then this call serves as
    // a retry.
    if (kept == sha256 && !m_pending)
        return;
    kept = sha256;
    save();
}

MenuUpdater::Counts MenuUpdater::update(const QList<qint16>& pdaNumbers, const Told& told) {
    Counts counts;
    // Each table's file is read and hashed at most once a call, when a PDA first needs it: it is the
    // same file for every PDA. Nothing for a file that cannot be read.
    std::map<int, std::optional<QByteArray>> digests;
    const auto digestOf = [&digests](int index, const QString& path) -> const std::optional<QByteArray>& {
        // A failed read is remembered too, so it is not tried again for the next PDA. The returned
        // reference holds because std::map does not move its entries on insertion.
        auto known = digests.find(index);
        if (known == digests.end())
            known = digests.emplace(index, sha256Of(path)).first;
        return known->second;
    };
    for (qint16 pdaNumber : pdaNumbers) {
        for (int index = 0; index < DownloadConsole::TableCount; ++index) {
            const QString table = DownloadConsole::tableCaption(index);
            const QString path = m_downloads.tableFilePath(index);
            Outcome outcome = Outcome::Queued;
            if (!QFileInfo::exists(path)) {
                outcome = Outcome::Missing;
            } else {
                const auto received = m_received.find(ReceivedKey{pdaNumber, table});
                // A PDA without a record is queued without hashing the file. An unreadable file
                // gives an empty optional, which equals no stored digest, so the outcome stays
                // Queued.
                if (received != m_received.end() && digestOf(index, path) == received->second)
                    outcome = Outcome::Unchanged;
            }
            if (told)
                told(pdaNumber, table, outcome);
            switch (outcome) {
            case Outcome::Queued:
                ++counts.queued;
                m_downloads.downloadTable(pdaNumber, index);
                break;
            case Outcome::Unchanged:
                ++counts.unchanged;
                break;
            case Outcome::Missing:
                ++counts.missing;
                break;
            }
        }
    }
    return counts;
}

QString updateLine(qint16 pdaNumber, const QString& table, MenuUpdater::Outcome outcome) {
    return u"update: PDA " + QString::number(pdaNumber) + u' ' + table + u' ' + outcomeName(outcome);
}

// Missing tables are not in this line; they show in their own lines and in the counts.
QString updateSummaryLine(const MenuUpdater::Counts& counts) {
    return u"update: " + QString::number(counts.queued) + u" queued, " + QString::number(counts.unchanged) +
           u" unchanged";
}

} // namespace relvano::console
