// Fuzz target: the request head the web console's listener reads before any server of Qt sees the
// connection, and the gate's answer to it (the WebSocket refusal and the plain answer).
// Besides not crashing:
//   - a complete head stays the same whatever follows it (the body, the next request);
//   - an incomplete one never has its blank line within the limit, and only inputs shorter than
//     the limit are incomplete;
//   - header names come out in lower case and never empty; the method is never empty;
//   - a body the listener lets through has a stated length within the limit, or none;
//   - every answer of the gate carries the three security headers.
#include "web/LoginLimiter.h"
#include "web/RequestHead.h"
#include "web/SessionStore.h"
#include "web/WebGate.h"

#include "FuzzSupport.h"

#include <cstdint>

namespace {

using namespace relvano;
using namespace relvano::web;

void checkHeaders(const WebAnswer& answer) {
    if (answer.header("X-Content-Type-Options") != "nosniff" || answer.header("Referrer-Policy") != "no-referrer" ||
        answer.header("X-Frame-Options") != "DENY")
        fuzzing::fail("an answer lacks a security header");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const HeadRead read = readRequestHead(bytes);
    switch (read.status) {
    case HeadRead::Status::Incomplete:
        if (bytes.size() >= HeadLimit || bytes.contains("\r\n\r\n"))
            fuzzing::fail("a head read as incomplete has its end within the limit");
        return 0;
    case HeadRead::Status::Bad:
        return 0;
    case HeadRead::Status::Complete:
        break;
    }
    const HeadRead longer = readRequestHead(QByteArray(bytes + "\r\n\r\nGET / HTTP/1.1\r\n\r\n"));
    if (longer.status != HeadRead::Status::Complete || longer.head.method != read.head.method ||
        longer.head.target != read.head.target || longer.head.headers != read.head.headers)
        fuzzing::fail("what follows a head changes how it reads");
    if (read.head.method.isEmpty())
        fuzzing::fail("a head without a method");
    for (const auto& [name, value] : read.head.headers) {
        if (name.isEmpty() || name != name.toLower())
            fuzzing::fail("a header name empty or not in lower case");
    }
    if (!read.head.bodyRefusal() && (read.head.count("transfer-encoding") > 0 ||
                                     read.head.header("content-length").toLongLong() > BodyLimit))
        fuzzing::fail("a body of no stated length or over the limit let through");

    qint64 now = 0;
    SessionStore sessions([&now] { return now; });
    LoginLimiter limiter([&now] { return now; });
    // A hash with one iteration keeps each run fast; the rules are the same.
    WebGate gate(
        {true, 8390, false},
        {[] { return QStringLiteral("pbkdf2-sha256$1$c2FsdA==$Vn5hDl2+JJPC8yx2x9K+U9o3NIRtXlAaLl+vFLLDr9Q="); },
         [] { return QByteArray("metrics\n"); },
         {}},
        sessions, limiter);
    const WebRequest request{read.head, bytes.mid(bytes.indexOf("\r\n\r\n") + 4), QStringLiteral("127.0.0.1")};
    if (const std::optional<WebAnswer> refusal = gate.refuseConsole(request))
        checkHeaders(*refusal);
    checkHeaders(gate.answer(request));
    return 0;
}
