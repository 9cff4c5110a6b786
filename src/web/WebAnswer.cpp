/*
 * Looks up an answer's headers and writes the whole answer as HTTP/1.1 bytes for a connection that
 * ends with it.
 */
#include "WebAnswer.h"

namespace relvano::web {

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

} // namespace

QByteArray WebAnswer::header(QByteArrayView name) const {
    // The first match wins when a name was added twice, and a missing header looks the same as an
    // empty one.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray serializeClosing(const WebAnswer& answer) {
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        bytes += name + ": " + value + "\r\n";
    if (!answer.contentType.isEmpty())
        bytes += "Content-Type: " + answer.contentType + "\r\n";
    // The length is written for an empty body too, as 0. The blank line ends the headers, so any
    // other header has to go before this.
    bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
    return bytes + answer.body;
}

} // namespace relvano::web
