/*
 * Builds the notification text and takes arriving socket text apart into requests.
 * parseRequestText divides the text into lines and hands each to parseRequest, which gives a
 * request or the first failure it meets. A failure takes its place in the list and does not stop
 * the lines after it.
 */
#include "RequestText.h"

#include "DecimalText.h"

#include <algorithm>
#include <limits>

namespace relvano::host {

QString notificationText(qint32 pdaNumber, qint16 serialNumber, const QString& fileName) {
    return QString::number(pdaNumber) + u'|' + QString::number(serialNumber) + u'|' + fileName;
}

namespace {

constexpr qint64 Int16Minimum = std::numeric_limits<qint16>::min();
constexpr qint64 Int16Maximum = std::numeric_limits<qint16>::max();

HostFailure missingField(int field, QStringView name) {
    return HostFailure{FailureMissingField, u"Subscript out of range: the request has no field " +
                                                QString::number(field) + u" (" + name + u")"};
}

bool isLineBreak(QChar character) {
    return character == u'\n' || character == u'\r';
}

} // namespace

ParsedRequest parseRequest(QStringView text) {
    const QList<QStringView> fields = text.split(u'|');

    // Field 1 always exists: splitting yields at least one (possibly empty) field.
    const auto pdaNumber = readDecimal(fields[0], Int16Minimum, Int16Maximum, u"PDA number");
    if (const auto* failure = std::get_if<HostFailure>(&pdaNumber))
        return *failure;
    if (fields.size() < 2)
        return missingField(2, u"serial number");
    const auto serialNumber = readDecimal(fields[1], Int16Minimum, Int16Maximum, u"serial number");
    if (const auto* failure = std::get_if<HostFailure>(&serialNumber))
        return *failure;
    if (fields.size() < 3)
        return missingField(3, u"command");

    // The fields are views into the caller's text, so the command is copied to outlive it.
    return HostRequest{static_cast<qint16>(std::get<qint64>(pdaNumber)),
                       static_cast<qint16>(std::get<qint64>(serialNumber)), fields[2].toString()};
}

QList<ParsedRequest> parseRequestText(QStringView text) {
    QList<ParsedRequest> requests;
    if (std::none_of(text.begin(), text.end(), isLineBreak)) {
        requests.append(parseRequest(text));
        return requests;
    }
    qsizetype lineStart = 0;
    // Runs one past the last character so that the end of the text closes the last line; the size
    // test comes first, so text[i] is not read there.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        // Between CR and LF the stretch is empty: "5|1|A", CR LF, "5|2|B" has breaks at 5 and 6
        // and gives requests from 0 and 7 only. Line breaks alone give an empty list.
        if (i > lineStart)
            requests.append(parseRequest(text.sliced(lineStart, i - lineStart)));
        lineStart = i + 1;
    }
    return requests;
}

} // namespace relvano::host
