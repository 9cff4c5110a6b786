// The head of an HTTP request as the web console's listener reads it before anything answers it:
// only to decide whether a WebSocket upgrade of /console may go ahead. The HTTP server and the
// WebSocket server read the request themselves afterwards.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <optional>

namespace relvano::web {

// The longest head read; a longer one is refused.
inline constexpr qsizetype HeadLimit = 16 * 1024;
// The longest body taken: the HTTP server keeps a body whole in memory, and the longest the console
// needs, a login's form, is a few dozen bytes.
inline constexpr qsizetype BodyLimit = 64 * 1024;

struct RequestHead {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, values trimmed

    // The value of the named header (lower case); empty when absent.
    QByteArray header(QByteArrayView name) const;
    // How often the named header appears.
    qsizetype count(QByteArrayView name) const;
    // Whether it asks for a WebSocket (Upgrade: websocket).
    bool isWebSocketUpgrade() const;
    // The status that refuses the body before anything reads it: 411 for a body of no stated
    // length (Transfer-Encoding), 400 for a Content-Length that is not one number, 413 for one over
    // BodyLimit. Nothing when the body may be read.
    std::optional<int> bodyRefusal() const;
};

struct HeadRead {
    enum class Status { Incomplete, Complete, Bad };
    Status status = Status::Incomplete;
    RequestHead head; // when Complete
};

// Reads the head at the start of bytes: Incomplete while its blank line has not come within
// HeadLimit bytes, Bad for a head over the limit or one that is not an HTTP/1.x request head.
HeadRead readRequestHead(QByteArrayView bytes);

} // namespace relvano::web
