/*
 * Carries each request to the gate and its answer back: the request is copied into a WebRequest,
 * the gate computes a WebAnswer, and that is written to the same socket, which is then closed. The
 * gate chooses status, headers and body; the code here adds the content type, length and
 * connection headers.
 */
#include "HttpFront.h"

#include "WebGate.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace relvano::web {

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// Gives headers in the form readRequestHead also produces: names in lower case, values trimmed.
WebRequest toWebRequest(const QHttpServerRequest& request) {
    WebRequest web;
    web.head.method = methodName(request.method());
    // Only the path is kept, still percent-encoded: "/a%20b?x=1" becomes "/a%20b".
    web.head.target = request.url().path(QUrl::FullyEncoded).toUtf8();
    if (web.head.target.isEmpty())
        web.head.target = "/";
    for (const auto& [name, value] : request.headers())
        web.head.headers.append(qMakePair(name.toLower(), value.trimmed()));
    web.body = request.body();
    web.remoteAddress = request.remoteAddress().toString();
    return web;
}

} // namespace

HttpFront::HttpFront(WebGate& gate, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_gate(gate) {}

bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // One request a connection: the listener read this one's head and bounded its body, and would
    // see no later one. What came after it on the same connection is not answered.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return true;
    const WebRequest web = toWebRequest(request);
    const WebAnswer answer = m_gate.answer(web);
    {
        // The responder has a block of its own so that it is gone before the socket is told to
        // disconnect.
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
        for (const auto& [name, value] : answer.headers)
            responder.writeHeader(name, value);
        if (!answer.contentType.isEmpty())
            responder.writeHeader("Content-Type", answer.contentType);
        const bool head = web.head.method == "HEAD";
        // HEAD states the length of the full body too, although an empty one is sent, as a GET
        // would have reported it.
        responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
        responder.writeHeader("Connection", "close");
        responder.writeBody(head ? QByteArray() : answer.body);
    }
    // Qt closes the socket only once the bytes still waiting are written, so the answer is not cut
    // short.
    socket->disconnectFromHost();
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest&, QTcpSocket*) {
    // handleRequest answers every request.
}

} // namespace relvano::web
