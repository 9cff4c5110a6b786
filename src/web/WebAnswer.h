// One answer of the web console, whatever writes it: the HTTP server, or the listener when it
// refuses a WebSocket upgrade itself.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace relvano::web {

struct WebAnswer {
    int status = 200;
    QByteArray contentType; // empty: no body
    QByteArray body;
    // Every header but Content-Type and Content-Length, the security headers among them.
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(QByteArrayView name) const;
    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }
};

// The answer as bytes on the wire, the connection closed after it.
QByteArray serializeClosing(const WebAnswer& answer);

} // namespace relvano::web
