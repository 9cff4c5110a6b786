/*
 * Turns the health book into tab-separated text and back, and moves that text between the book and
 * its file. Saving formats all records in one pass and hands the bytes to the atomic writer.
 * Loading empties the book first, parses the whole file into a separate result, and fills the book
 * only when no line failed. The formatter and the parser share the header, the field count and the
 * field order, so a change to one needs the same change in the other.
 */
#include "DeviceHealthFile.h"

#include "foundation/AtomicFile.h"
#include "foundation/Foundation.h"

#include <QFile>
#include <algorithm>

namespace relvano::devices {

namespace {

constexpr char16_t LoadModule[] = u"DeviceHealth.Load";
constexpr char16_t SaveModule[] = u"DeviceHealth.Save";
// Error numbers in the numbering of the operator's reports: input past end of file, bad file
// format.
constexpr qint32 ErrorInputPastEnd = 62;
constexpr qint32 ErrorBadFormat = 321;

// Must match the fields formatDeviceHealth writes, as parseDeviceHealth refuses a line with any
// other count.
constexpr int FieldCount = 5;

QByteArray timeText(const QDateTime& lastHeard) {
    if (!lastHeard.isValid())
        return {};
    return lastHeard.toUTC().toString(Qt::ISODate).toLatin1();
}

// A decimal number of plain digits (an optional minus sign only where allowed) within the bounds.
std::optional<qint64> numberOf(const QByteArray& field, qint64 lowest, qint64 highest) {
    // The largest qint64, 9223372036854775807, has 19 digits, so anything longer is refused early.
    // A minus sign counts towards the 19.
    if (field.isEmpty() || field.size() > 19)
        return std::nullopt;
    const bool negative = field.startsWith('-');
    const QByteArray digits = negative ? field.mid(1) : field;
    // toLongLong alone would also take forms such as "+5", which formatDeviceHealth does not
    // write. A lone "-" leaves no digits and is refused too.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = field.toLongLong(&ok, 10);
    // A 19-digit value above the qint64 range, such as 9999999999999999999, clears ok. The bounds
    // decide whether a negative value may pass: "-5" fails where lowest is 0.
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// The time a field holds; an invalid time for an empty field (never heard).
std::optional<QDateTime> momentOf(const QByteArray& field) {
    // An empty field is a valid answer, so this returns a filled optional holding an invalid time.
    // nullopt is kept for damaged text.
    if (field.isEmpty())
        return QDateTime();
    // Exactly the form written, "YYYY-MM-DDTHH:MM:SSZ": the date parser alone would also take
    // forms such as "09:05.07" (a fraction of a minute) that cannot be written back as read.
    static constexpr char Form[] = "0000-00-00T00:00:00Z";
    // sizeof counts the terminating null, so one is taken off: 21 - 1 = 20 characters.
    if (field.size() != qsizetype(sizeof Form - 1))
        return std::nullopt;
    for (qsizetype index = 0; index < field.size(); ++index) {
        const char expected = Form[index];
        const char found = field[index];
        // A '0' in Form stands for any digit; the other characters must match exactly.
        if (expected == '0' ? (found < '0' || found > '9') : found != expected)
            return std::nullopt;
    }
    const QDateTime moment = QDateTime::fromString(QString::fromLatin1(field), Qt::ISODate);
    // The pattern checks only the shape: "2024-13-01T00:00:00Z" passes it, but month 13 gives an
    // invalid time here.
    if (!moment.isValid() || moment.timeSpec() != Qt::UTC)
        return std::nullopt;
    return moment;
}

DeviceFailure damaged(int lineNumber, const char* what) {
    return {ErrorBadFormat, QStringLiteral("%1 line %2: %3")
                                .arg(QString::fromUtf16(DeviceHealthFileName))
                                .arg(lineNumber)
                                .arg(QLatin1String(what))};
}

} // namespace

QByteArray formatDeviceHealth(const DeviceHealth::Records& records) {
    QList<DeviceKey> devices = records.keys();
    // QHash has no fixed key order. Sorting by type, then number, makes equal books give equal
    // bytes.
    std::sort(devices.begin(), devices.end());
    QByteArray bytes = QByteArray(DeviceHealthHeader) + '\n';
    for (const DeviceKey& device : std::as_const(devices)) {
        const HealthRecord record = records.value(device);
        bytes += QByteArray::number(device.deviceType) + '\t' + QByteArray::number(device.deviceNumber) + '\t' +
                 timeText(record.lastHeard) + '\t' + QByteArray::number(record.uploads) + '\t' +
                 QByteArray::number(record.replies) + '\n';
    }
    return bytes;
}

DeviceHealthReadResult parseDeviceHealth(const QByteArray& bytes) {
    // Records are gathered in a local hash and moved into the result only at the end, so a result
    // with a failure has no records.
    DeviceHealthReadResult result;
    // Bytes holding nothing but whitespace count as empty and get the past-end error instead of
    // the bad-format one.
    if (bytes.trimmed().isEmpty()) {
        result.failure =
            DeviceFailure{ErrorInputPastEnd, QString::fromUtf16(DeviceHealthFileName) + QStringLiteral(" is empty")};
        return result;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    DeviceHealth::Records records;
    for (int index = 0; index < lines.size(); ++index) {
        QByteArray line = lines[index];
        // The formatter writes plain LF, but a file saved with CRLF line ends is read as well.
        if (line.endsWith('\r'))
            line.chop(1);
        const int lineNumber = index + 1;
        if (index == 0) {
            // The whole line is compared, so a header with another version number is refused
            // before any record is read.
            if (line != DeviceHealthHeader) {
                result.failure = damaged(lineNumber, "not a device health file of this version");
                return result;
            }
            continue;
        }
        // The LF after the last record makes split return one empty piece at the end. Blank lines
        // between records are skipped as well.
        if (line.isEmpty())
            continue;
        // split keeps empty pieces, so a line with an empty time field still has five fields.
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != FieldCount) {
            result.failure = damaged(lineNumber, "not five fields");
            return result;
        }
        const auto type = numberOf(fields[0], 0, 255);
        const auto number = numberOf(fields[1], std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        const auto lastHeard = momentOf(fields[2]);
        const auto uploads = numberOf(fields[3], 0, std::numeric_limits<qint64>::max());
        const auto replies = numberOf(fields[4], 0, std::numeric_limits<qint64>::max());
        if (!type || !number || !lastHeard || !uploads || !replies) {
            result.failure = damaged(lineNumber, "a field is not a number or a time");
            return result;
        }
        const DeviceKey device{quint8(*type), qint32(*number)};
        // Checked before inserting, because insert would silently replace the earlier record of
        // the same device.
        if (records.contains(device)) {
            result.failure = damaged(lineNumber, "the device is listed twice");
            return result;
        }
        records.insert(device, HealthRecord{*lastHeard, *uploads, *replies});
    }
    result.records = std::move(records);
    return result;
}

bool loadDeviceHealth(foundation::Foundation& foundation, DeviceHealth& health) {
    // Emptied before anything can fail, so each early return leaves an empty book. This raises
    // changeCount by one and a successful load raises it again, so a caller that compares counts
    // should take its starting value after loading.
    health.replaceRecords({});
    const QString path = foundation.folder.path(DeviceHealthFileName);
    QFile file(path);
    if (!file.exists())
        return false; // the first start of a folder: nothing to report
    if (!file.open(QIODevice::ReadOnly)) {
        foundation.reporter.ReportError(LoadModule, static_cast<qint32>(file.error()),
                                        QString(path + u": " + file.errorString() + u", device health starts empty"),
                                        foundation::ReportLogOnly);
        return false;
    }
    DeviceHealthReadResult read = parseDeviceHealth(file.readAll());
    if (read.failure) {
        foundation.reporter.ReportError(LoadModule, read.failure->first,
                                        QString(read.failure->second + u", device health starts empty"),
                                        foundation::ReportLogOnly);
        return false;
    }
    health.replaceRecords(std::move(read.records));
    return true;
}

// The book is const here, so saving does not reset changeCount; the caller has to remember the
// count it last saved.
bool saveDeviceHealth(foundation::Foundation& foundation, const DeviceHealth& health, bool reportFailure) {
    const QString path = foundation.folder.path(DeviceHealthFileName);
    return foundation::writeFileAtomicallyOrReport(path, formatDeviceHealth(health.records()), foundation.reporter,
                                                   SaveModule, reportFailure);
}

} // namespace relvano::devices
