// The console's messages as a server's WebSocket text frames (RFC 6455, section 5.2): one whole,
// unfragmented, unmasked frame per message, a batch of them as one block of bytes. A batch then
// goes to a browser with one write to its connection; QWebSocket::sendTextMessage would write each
// message twice over (header and payload) after converting it to UTF-16 and back, which with many
// browsers costs the server more than anything else they ask of it. Qt WebSockets still does the
// handshake, reads the browser's frames and answers its pings and close.
#pragma once

#include <QByteArray>
#include <QList>

namespace relvano::web {

// messages: valid UTF-8 each, as the console's messages are.
QByteArray textFrames(const QList<QByteArray>& messages);

} // namespace relvano::web
