/*
 * Turns notifications into journal lines and reads a whole journal back from its bytes. Each
 * format function builds one line ending in LF, with the name escaped so that a tab or line end
 * inside it is not taken for a separator. Parsing collects the entries and the highest done mark
 * in one pass and cuts off the done prefix only after the last line. The field helpers answer
 * nullopt for what they cannot accept, and the parser then skips and counts that line.
 */
#include "NotifyJournalFile.h"

#include <QStringDecoder>

#include <limits>
#include <utility>
#include <optional>

namespace relvano::host {

namespace {

// Works byte by byte: the four escaped characters are ASCII, and no byte of a multi-byte UTF-8
// character has such a value. The backslash is escaped too, or a name holding a backslash followed
// by t would come back with a tab.
QByteArray escapeName(const QString& name) {
    QByteArray escaped;
    const QByteArray utf8 = name.toUtf8();
    escaped.reserve(utf8.size());
    for (const char byte : utf8) {
        switch (byte) {
        case '\\': escaped.append("\\\\"); break;
        case '\t': escaped.append("\\t"); break;
        case '\n': escaped.append("\\n"); break;
        case '\r': escaped.append("\\r"); break;
        default: escaped.append(byte);
        }
    }
    return escaped;
}

std::optional<QString> unescapeName(QByteArrayView field) {
    QByteArray utf8;
    utf8.reserve(field.size());
    for (qsizetype at = 0; at < field.size(); ++at) {
        const char byte = field[at];
        if (byte == '\r')
            return std::nullopt; // written escaped: a bare one is damage
        if (byte != '\\') {
            utf8.append(byte);
            continue;
        }
        if (++at == field.size())
            return std::nullopt;
        switch (field[at]) {
        case '\\': utf8.append('\\'); break;
        case 't': utf8.append('\t'); break;
        case 'n': utf8.append('\n'); break;
        case 'r': utf8.append('\r'); break;
        default: return std::nullopt;
        }
    }
    // Stateless makes a character cut off at the end an error instead of keeping it for a next
    // call. Decoding happens on the conversion to QString, so hasError() is asked only after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;
    return name;
}

// A decimal number as written: digits only, no sign, no leading zero, within the range.
std::optional<qint64> readNumber(QByteArrayView field, qint64 minimum, qint64 maximum) {
    if (field.isEmpty() || field.size() > 19)
        return std::nullopt;
    const bool negative = field.front() == '-';
    const QByteArrayView digits = negative ? field.sliced(1) : field;
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == '0') || (negative && digits == "0"))
        return std::nullopt;
    // At most 19 digits: the magnitude fits 64 unsigned bits, the signed value may not.
    quint64 magnitude = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + quint64(digit - '0');
    }
    if (negative) {
        // Comparing magnitude - 1 avoids negating the lowest value, which has no positive
        // counterpart. With minimum -32768 the bound is 32767, so magnitude 32768 passes and gives
        // -32767 - 1 = -32768. "-0" was refused above, so the magnitude is at least 1 and the
        // subtraction cannot wrap.
        if (minimum >= 0 || magnitude - 1 > quint64(-(minimum + 1)))
            return std::nullopt;
        return -qint64(magnitude - 1) - 1;
    }
    if (maximum < 0 || magnitude > quint64(maximum) || qint64(magnitude) < minimum)
        return std::nullopt;
    return qint64(magnitude);
}

} // namespace

QByteArray formatJournalEntry(const JournalEntry& entry) {
    const Notification& notification = entry.notification;
    return "+\t" + QByteArray::number(entry.sequence) + '\t' + QByteArray::number(notification.pdaNumber) + '\t' +
           QByteArray::number(notification.serialNumber) + '\t' + escapeName(notification.fileName) + '\n';
}

QByteArray formatJournalDone(quint64 sequence) {
    return "-\t" + QByteArray::number(sequence) + '\n';
}

JournalContents parseJournal(const QByteArray& bytes) {
    JournalContents contents;
    constexpr qint64 MaxSequence = std::numeric_limits<qint64>::max();
    quint64 lastEntry = 0;
    quint64 doneThrough = 0;
    qsizetype start = 0;
    bool first = true;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        // Without its LF even a line that would parse is skipped: the name is the final field, so
        // a shortened one would look whole.
        if (end < 0) {
            ++contents.damagedLines; // cut short: written when the server stopped
            break;
        }
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        start = end + 1;
        // A wrong first line counts as damage once, and may still be a notification.
        const bool firstLine = std::exchange(first, false);
        if (firstLine && line == QByteArrayView(NotifyJournalHeader).chopped(1))
            continue;
        if (firstLine)
            ++contents.damagedLines;
        // A damaged line counts once; a wrong first line is counted already.
        const auto damaged = [&] { contents.damagedLines += firstLine ? 0 : 1; };
        QList<QByteArrayView> parts;
        for (qsizetype from = 0;;) {
            const qsizetype tab = line.indexOf('\t', from);
            parts.append(line.sliced(from, (tab < 0 ? line.size() : tab) - from));
            if (tab < 0)
                break;
            from = tab + 1;
        }
        if (parts.size() == 2 && parts[0] == "-") {
            const auto sequence = readNumber(parts[1], 1, MaxSequence);
            if (!sequence) {
                damaged();
                continue;
            }
            ++contents.doneMarks;
            doneThrough = std::max(doneThrough, quint64(*sequence));
            continue;
        }
        if (parts.size() != 5 || parts[0] != "+") {
            damaged();
            continue;
        }
        const auto sequence = readNumber(parts[1], 1, MaxSequence);
        const auto pdaNumber =
            readNumber(parts[2], std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        const auto serialNumber =
            readNumber(parts[3], std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
        const auto fileName = unescapeName(parts[4]);
        // The sequence is compared with the last accepted entry, so a repeated one is skipped and
        // a damaged line does not move the bound. Removing the done prefix below relies on this
        // rising order.
        if (!sequence || !pdaNumber || !serialNumber || !fileName || quint64(*sequence) <= lastEntry) {
            damaged();
            continue;
        }
        lastEntry = quint64(*sequence);
        contents.waiting.append(JournalEntry{
            lastEntry, Notification{qint32(*pdaNumber), qint16(*serialNumber), *fileName}});
    }
    // What is done is a prefix: everything up to the highest done mark, wherever the mark stands.
    qsizetype done = 0;
    // With entries 1 to 4 and marks 1 and 2, doneThrough is 2 and entries 3 and 4 stay.
    while (done < contents.waiting.size() && contents.waiting[done].sequence <= doneThrough)
        ++done;
    contents.waiting.remove(0, done);
    // The mark counts too: a file with only a mark for 7 gives 7, since an entry numbered 7 or
    // lower added to it would be read as done.
    contents.lastSequence = std::max(lastEntry, doneThrough);
    return contents;
}

} // namespace relvano::host
