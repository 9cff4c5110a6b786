/*
 * Looks up, lists and registers devices in a GBK text table. The whole file is read again for
 * every operation, so no cached copy can go stale. Bytes pass through readTable and splitLines
 * into lines; listing parses full records from them, while the lookups and registration parse only
 * the key fields. Failures travel as DeviceFailure values: the two lookups hand them to the
 * reporter, whereas listing and registration return them to the caller. Registration checks the
 * ranges, makes sure the file exists, scans for conflicts and only then appends.
 */
#include "TextDeviceStore.h"

#include "DeviceErrors.h"
#include "DeviceLine.h"
#include "foundation/Foundation.h"
#include "foundation/Gbk.h"

#include <QFile>
#include <QFileInfo>

namespace relvano::devices {

namespace {

// Call this while the file object still holds its error, because errorString() describes that
// object's last failure. The message names the file without its folder.
DeviceFailure accessFailure(const QFile& file) {
    return {ErrorFileAccess, QStringLiteral("Path/File access error (%1: %2)")
                                 .arg(QFileInfo(file.fileName()).fileName(), file.errorString())};
}

// Lines end in CR LF; a lone CR or LF also ends a line, and a last line needs no line end.
QStringList splitLines(const QString& text) {
    QStringList lines;
    // start marks the first character of the line being collected. "A\r\n\r\nB" gives "A", "" and
    // "B": blank lines are kept, so that list position plus one stays the line number handed to
    // the parsers.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // Without this skip, the LF of a CR LF pair would end a second, empty line after every
        // record.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // After a final line end start equals the size, so "A\r\n" gives one line and no empty one
    // after it; empty text gives no lines.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

struct Table {
    QStringList lines;
    bool endsWithLineEnd = true; // false when the last line has no CR LF (a hand-edited file)
};

std::variant<Table, DeviceFailure> readTable(const QString& tablePath) {
    QFile file(tablePath);
    if (!file.exists())
        return DeviceFailure{ErrorFileNotFound, QStringLiteral("File not found (%1)").arg(QFileInfo(file).fileName())};
    if (!file.open(QIODevice::ReadOnly))
        return accessFailure(file);
    const QByteArray bytes = file.readAll();
    // After a read error readAll() returns whatever it got, so only error() tells a shortened
    // table from a complete one.
    if (file.error() != QFileDevice::NoError)
        return accessFailure(file);
    Table table;
    table.lines = splitLines(foundation::fromGbk(bytes));
    // Tested on the raw bytes, because the split lines no longer show how the last one ended. An
    // empty table counts as ended, so that the first record is not preceded by a blank line.
    table.endsWithLineEnd = bytes.isEmpty() || bytes.endsWith('\n') || bytes.endsWith('\r');
    return table;
}

} // namespace

DeviceReadResult readDeviceTable(const QString& tablePath) {
    DeviceReadResult result;
    const auto table = readTable(tablePath);
    if (const auto* failure = std::get_if<DeviceFailure>(&table)) {
        result.failure = *failure;
        return result;
    }
    const QStringList& lines = std::get<Table>(table).lines;
    for (int i = 0; i < lines.size(); ++i) {
        auto record = parseDeviceLine(lines.at(i), i + 1);
        // Records parsed before the bad line stay in the result, so a caller has to look at
        // failure before taking the list as complete.
        if (auto* failure = std::get_if<DeviceFailure>(&record)) {
            result.failure = std::move(*failure);
            return result;
        }
        result.records.append(std::move(std::get<DeviceRecord>(record)));
    }
    return result;
}

TextDeviceStore::TextDeviceStore(foundation::Foundation& foundation, QString tablePath)
    : m_foundation(foundation)
    , m_tablePath(std::move(tablePath)) {}

// A result of 0 covers both no match and a reported failure, and a line storing address 0 looks
// the same; only the report tells a failure apart. When two lines share type and number, the
// earlier one wins.
qint32 TextDeviceStore::get_NWKADD_from_PDAID(qint16 deviceType, qint16 deviceNumber) {
    const auto table = readTable(m_tablePath);
    if (const auto* failure = std::get_if<DeviceFailure>(&table)) {
        m_foundation.reporter.ReportError(LookupModule, failure->first, failure->second, foundation::ReportBoxAndLog);
        return 0;
    }
    const QStringList& lines = std::get<Table>(table).lines;
    for (int i = 0; i < lines.size(); ++i) {
        const auto key = parseDeviceLineKey(lines.at(i), i + 1);
        if (const auto* failure = std::get_if<DeviceFailure>(&key)) {
            m_foundation.reporter.ReportError(LookupModule, failure->first, failure->second,
                                              foundation::ReportBoxAndLog);
            return 0;
        }
        const DeviceLineKey& fields = std::get<DeviceLineKey>(key);
        if (fields.deviceType == deviceType && fields.deviceNumber == deviceNumber)
            return fields.networkAddress;
    }
    return 0;
}

// On a failure this answers true: an address that cannot be checked counts as taken.
bool TextDeviceStore::IsExist(qint32 networkAddress) {
    const auto table = readTable(m_tablePath);
    if (const auto* failure = std::get_if<DeviceFailure>(&table)) {
        m_foundation.reporter.ReportError(IsExistModule, failure->first, failure->second, foundation::ReportBoxAndLog);
        return true;
    }
    const QStringList& lines = std::get<Table>(table).lines;
    for (int i = 0; i < lines.size(); ++i) {
        const auto key = parseDeviceLineKey(lines.at(i), i + 1);
        if (const auto* failure = std::get_if<DeviceFailure>(&key)) {
            m_foundation.reporter.ReportError(IsExistModule, failure->first, failure->second,
                                              foundation::ReportBoxAndLog);
            return true;
        }
        if (std::get<DeviceLineKey>(key).networkAddress == networkAddress)
            return true;
    }
    return false;
}

DeviceReadResult TextDeviceStore::readAll() {
    return readDeviceTable(m_tablePath);
}

std::optional<DeviceFailure> TextDeviceStore::createIfMissing() const {
    QFile file(m_tablePath);
    // This test has to come first, because opening with WriteOnly alone empties an existing file.
    if (file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::WriteOnly))
        return accessFailure(file);
    return std::nullopt;
}

std::optional<DeviceFailure> TextDeviceStore::appendLine(const QByteArray& line, bool startNewLine) const {
    QFile file(m_tablePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return accessFailure(file);
    // A hand-edited table whose last line lacks its line end would otherwise glue the new
    // record onto it and lose both.
    const QByteArray bytes = (startNewLine ? QByteArray("\r\n") : QByteArray()) + line + "\r\n";
    // write() may only fill Qt's buffer. Flushing here brings out an error such as a full disk
    // while it can still be returned; the destructor's close has no way to report it.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return accessFailure(file);
    return std::nullopt;
}

// Refusals come back in answer and cause, file and parse problems in failure. The range checks run
// before the file is touched, so a refused number or address does not create the table.
RegistrationOutcome TextDeviceStore::registerDevice(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress) {
    RegistrationOutcome outcome;
    // The table keeps three digits of the number and five of the address: anything else would
    // be stored as a different device.
    if (deviceNumber < 0 || deviceNumber > 999) {
        outcome.answer = RegistrationAnswer::NumberInUse;
        outcome.cause = RefusalCause::NumberOutOfRange;
        return outcome;
    }
    if (networkAddress < 0 || networkAddress > 65535) {
        outcome.answer = RegistrationAnswer::NumberInUse;
        outcome.cause = RefusalCause::AddressOutOfRange;
        return outcome;
    }

    if (auto failure = createIfMissing()) {
        outcome.failure = std::move(failure);
        return outcome;
    }
    const auto table = readTable(m_tablePath);
    if (const auto* failure = std::get_if<DeviceFailure>(&table)) {
        outcome.failure = *failure;
        return outcome;
    }
    const Table& content = std::get<Table>(table);
    bool known = false;
    for (int i = 0; i < content.lines.size() && !known; ++i) {
        const auto key = parseDeviceLineKey(content.lines.at(i), i + 1);
        if (const auto* failure = std::get_if<DeviceFailure>(&key)) {
            outcome.failure = *failure;
            return outcome;
        }
        const DeviceLineKey& line = std::get<DeviceLineKey>(key);
        const bool sameDevice = line.deviceType == deviceType && line.deviceNumber == deviceNumber;
        if (sameDevice && line.networkAddress == networkAddress) {
            known = true;
        } else if (sameDevice) {
            outcome.answer = RegistrationAnswer::NumberInUse;
            return outcome;
        } else if (line.networkAddress == networkAddress) {
            // Any type: two nodes at one address cannot both be reached.
            outcome.answer = RegistrationAnswer::AddressInUse;
            return outcome;
        }
    }

    outcome.answer = RegistrationAnswer::Accepted;
    // Registering a known device again succeeds without writing, which avoids a duplicate line.
    // Accepted is already set when the append runs, so callers must check failure as well.
    if (!known)
        outcome.failure =
            appendLine(formatDeviceLine(deviceType, deviceNumber, networkAddress), !content.endsWithLineEnd);
    return outcome;
}

} // namespace relvano::devices
