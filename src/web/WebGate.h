// The web console's rules, apart from any socket: which request gets which answer. The password
// before anything but the page, the session cookie, the 5-failure limit, the origin of a
// WebSocket, the names a loopback console answers to, and the headers of every answer.
#pragma once

#include "RequestHead.h"
#include "WebAnswer.h"

#include <QString>
#include <functional>
#include <optional>

namespace relvano::web {

class LoginLimiter;
class SessionStore;

inline constexpr char SessionCookie[] = "relvano_session";

struct WebRequest {
    RequestHead head; // the target without its query is the path
    QByteArray body;
    QString remoteAddress;

    QByteArray path() const;
    // The session token its cookie carries; empty when none.
    QByteArray sessionToken() const;
};

class WebGate {
public:
    struct Options {
        bool loopbackOnly = true; // answers only to localhost, 127.0.0.1 and [::1] with the port
        quint16 port = 0;
        bool secure = false; // HTTPS
    };
    struct Sources {
        std::function<QString()> passwordHash; // as MainSet.ini holds it now; empty when none is set
        std::function<QByteArray()> metrics;   // the text of /metrics
        std::function<void()> loggedOut;       // after a logout: its session's connections end
    };

    // The sessions and the limiter must outlive it.
    WebGate(Options options, Sources sources, SessionStore& sessions, LoginLimiter& limiter);

    // The answer to a request that is no WebSocket upgrade.
    WebAnswer answer(const WebRequest& request);
    // Why a WebSocket upgrade of /console is refused; nothing when it may go ahead.
    std::optional<WebAnswer> refuseConsole(const WebRequest& request);
    // The session a request's cookie carries, when it is valid.
    std::optional<QByteArray> session(const WebRequest& request);
    // An answer with the security headers and, when given, a line of text.
    static WebAnswer plain(int status, const QByteArray& text = {});

private:
    std::optional<WebAnswer> refuseHost(const WebRequest& request) const;
    WebAnswer login(const WebRequest& request, const QString& passwordHash);
    WebAnswer logout(const WebRequest& request);
    WebAnswer metrics(const WebRequest& request, const QString& passwordHash);
    QByteArray cookie(const QByteArray& value, bool ending) const;

    Options m_options;
    Sources m_sources;
    SessionStore& m_sessions;
    LoginLimiter& m_limiter;
};

} // namespace relvano::web
