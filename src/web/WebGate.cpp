/*
 * Works out the answer to a request from the request itself, the current password hash, the
 * sessions and the login limiter. answer() checks the host name first, then that a password is
 * set, and only then looks at path and method. A login turns the right password into a session
 * cookie, which /metrics and the console accept until a logout or the session's end.
 * refuseConsole() also serves upgrades that do not pass through answer(), so it makes the host and
 * password checks itself.
 */
#include "WebGate.h"

#include "LoginLimiter.h"
#include "Metrics.h"
#include "PageResources.h"
#include "PasswordHash.h"
#include "SessionStore.h"

#include <QFile>
#include <QUrlQuery>
#include <algorithm>

namespace relvano::web {

namespace {

struct PageFile {
    const char* path;
    const char* resource;
    const char* contentType;
};

constexpr PageFile PageFiles[] = {
    {"/", ":/relvano/page/index.html", "text/html; charset=utf-8"},
    {"/console.css", ":/relvano/page/console.css", "text/css; charset=utf-8"},
    {"/console.js", ":/relvano/page/console.js", "text/javascript; charset=utf-8"},
    {"/icon.svg", ":/relvano/page/icon.svg", "image/svg+xml"},
};
// Answers "/" until a password is set.
constexpr PageFile SetupPage{"/", ":/relvano/page/setup.html", "text/html; charset=utf-8"};

// no-store keeps metrics and pages out of the browser's cache, and DENY keeps other pages from
// showing the console in a frame.
void addSecurityHeaders(WebAnswer& answer) {
    answer.addHeader("X-Content-Type-Options", "nosniff");
    answer.addHeader("Referrer-Policy", "no-referrer");
    answer.addHeader("X-Frame-Options", "DENY");
    answer.addHeader("Cache-Control", "no-store");
}

QByteArray readResource(const char* path) {
    loadPageResources();
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches the whole path: "/index.html" finds nothing, only "/" gives that page.
const PageFile* findPageFile(const QByteArray& path) {
    const auto found = std::find_if(std::begin(PageFiles), std::end(PageFiles),
                                    [&](const PageFile& file) { return path == file.path; });
    return found == std::end(PageFiles) ? nullptr : found;
}

// The callers' policies let the setup page load nothing and the console page only files of its own
// origin. Neither allows inline scripts or styles, so those belong in the .js and .css files.
WebAnswer page(const PageFile& file, const char* policy) {
    WebAnswer answer{200, file.contentType, readResource(file.resource), {}};
    answer.addHeader("Content-Security-Policy", policy);
    addSecurityHeaders(answer);
    return answer;
}

// The password of "Authorization: Basic base64(user:password)"; nothing for anything else.
std::optional<QString> basicPassword(const QByteArray& authorization) {
    if (!authorization.startsWith("Basic "))
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(authorization.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // The user name is ignored. The first colon ends it, so a password may hold colons: "x:a:b"
    // gives "a:b".
    const qsizetype colon = decoded.decoded.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    return QString::fromUtf8(decoded.decoded.mid(colon + 1));
}

QString formPassword(const QByteArray& body) {
    QByteArray form = body;
    // A form sends a space as '+' and a real plus as %2B, and QUrlQuery leaves '+' alone. This has
    // to come before the decoding: "a+b%2Bc" becomes "a b+c".
    form.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(form)).queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
}

} // namespace

QByteArray WebRequest::path() const {
    const qsizetype query = head.target.indexOf('?');
    return query < 0 ? head.target : head.target.left(query);
}

QByteArray WebRequest::sessionToken() const {
    for (const auto& [name, value] : head.headers) {
        // An exact comparison: the head must hold its header names in lower case.
        if (name != "cookie")
            continue;
        for (const QByteArray& pair : value.split(';')) {
            const QByteArray trimmed = pair.trimmed();
            // The '=' keeps a cookie with a longer name from matching. sizeof counts the closing
            // zero, which makes up for the '=': the name has 15 characters and the token starts at
            // 16.
            if (trimmed.startsWith(QByteArray(SessionCookie).append('=')))
                return trimmed.mid(qsizetype(sizeof SessionCookie));
        }
    }
    return {};
}

WebGate::WebGate(Options options, Sources sources, SessionStore& sessions, LoginLimiter& limiter)
    : m_options(options)
    , m_sources(std::move(sources))
    , m_sessions(sessions)
    , m_limiter(limiter) {}

WebAnswer WebGate::plain(int status, const QByteArray& text) {
    WebAnswer answer{status, text.isEmpty() ? QByteArray() : "text/plain; charset=utf-8", text, {}};
    addSecurityHeaders(answer);
    return answer;
}

// HttpOnly hides the token from scripts, and SameSite=Strict keeps it off requests that come from
// other sites. A browser replaces a cookie only if name and path agree, so the ending cookie is
// built here too; Max-Age=0 then removes it.
QByteArray WebGate::cookie(const QByteArray& value, bool ending) const {
    QByteArray text = QByteArray(SessionCookie) + '=' + value + "; HttpOnly; SameSite=Strict; Path=/";
    // Only over HTTPS, as a browser may discard a Secure cookie that came over plain HTTP.
    if (m_options.secure)
        text += "; Secure";
    if (ending)
        text += "; Max-Age=0";
    return text;
}

std::optional<WebAnswer> WebGate::refuseHost(const WebRequest& request) const {
    if (!m_options.loopbackOnly)
        return std::nullopt;
    // Through DNS rebinding a foreign site's name can point at 127.0.0.1: only our own names pass.
    const QByteArray port = ':' + QByteArray::number(m_options.port);
    const QByteArray host = request.head.header("host").toLower();
    // A missing or repeated Host is refused. With port 8080, "LOCALHOST:8080" passes and
    // "localhost" alone does not.
    const bool own = request.head.count("host") == 1 &&
                     (host == "localhost" + port || host == "127.0.0.1" + port || host == "[::1]" + port);
    return own ? std::nullopt : std::optional(plain(403, "This console answers only to localhost.\n"));
}

std::optional<QByteArray> WebGate::session(const WebRequest& request) {
    const QByteArray token = request.sessionToken();
    return m_sessions.valid(token) ? std::optional(token) : std::nullopt;
}

WebAnswer WebGate::answer(const WebRequest& request) {
    if (auto refused = refuseHost(request))
        return *refused;
    const QByteArray path = request.path();
    const QByteArray& method = request.head.method;
    // Asked for at each request, so a password set while the server runs counts from the next one.
    const QString passwordHash = m_sources.passwordHash();
    const bool reading = method == "GET" || method == "HEAD";
    if (passwordHash.isEmpty()) {
        if (path == SetupPage.path && reading)
            return page(SetupPage, "default-src 'none'");
        return plain(403, "No password is set: run relvano --set-password.\n");
    }
    // Needs no session, since the browser has to load the page before it can log in. A known path
    // with another method falls through to the 404 at the end, here and below.
    if (const PageFile* file = findPageFile(path); file && reading)
        return page(*file, "default-src 'self'");
    if (path == "/login" && method == "POST")
        return login(request, passwordHash);
    if (path == "/logout" && method == "POST")
        return logout(request);
    if (path == "/metrics" && reading)
        return metrics(request, passwordHash);
    if (path == "/console" && method == "GET") {
        // A plain GET gets the same refusals as an upgrade, so 426 means that only the upgrade
        // itself is lacking.
        if (auto refused = refuseConsole(request))
            return *refused;
        return plain(426, "The console is a WebSocket.\n");
    }
    return plain(404, "Not found.\n");
}

WebAnswer WebGate::login(const WebRequest& request, const QString& passwordHash) {
    // Asked before the password is verified: while an address is held back, even the right
    // password gets 429.
    if (!m_limiter.allowed(request.remoteAddress))
        return plain(429, "Too many wrong passwords: wait a minute.\n");
    if (!verifyPassword(formPassword(request.body), passwordHash)) {
        m_limiter.recordFailure(request.remoteAddress);
        return plain(401, "Wrong password.\n");
    }
    WebAnswer answer = plain(204);
    // Each login opens a session of its own, so other browsers stay logged in.
    answer.addHeader("Set-Cookie", cookie(m_sessions.open(), false));
    return answer;
}

WebAnswer WebGate::logout(const WebRequest& request) {
    // The session must be closed before loggedOut() runs, which ends the clients whose session is
    // no longer valid. Without a session the answer is the same.
    m_sessions.close(request.sessionToken());
    if (m_sources.loggedOut)
        m_sources.loggedOut();
    WebAnswer answer = plain(204);
    answer.addHeader("Set-Cookie", cookie({}, true));
    return answer;
}

WebAnswer WebGate::metrics(const WebRequest& request, const QString& passwordHash) {
    bool allowed = session(request).has_value();
    if (!allowed) {
        // A session is tried first, so the limit does not touch a browser that is logged in. A
        // request that carries no password is not counted as a failure; it just gets the 401 that
        // asks for one.
        if (const std::optional<QString> password = basicPassword(request.head.header("authorization"))) {
            if (!m_limiter.allowed(request.remoteAddress))
                return plain(429, "Too many wrong passwords: wait a minute.\n");
            allowed = verifyPassword(*password, passwordHash);
            if (!allowed)
                m_limiter.recordFailure(request.remoteAddress);
        }
    }
    if (!allowed) {
        WebAnswer answer = plain(401, "Log in, or give the password as HTTP basic authentication.\n");
        answer.addHeader("WWW-Authenticate", "Basic realm=\"relvano\", charset=\"UTF-8\"");
        return answer;
    }
    WebAnswer answer{200, MetricsContentType, m_sources.metrics(), {}};
    addSecurityHeaders(answer);
    return answer;
}

std::optional<WebAnswer> WebGate::refuseConsole(const WebRequest& request) {
    if (auto refused = refuseHost(request))
        return refused;
    // Checked even though a session may still be valid: without a password the console stays shut.
    if (m_sources.passwordHash().isEmpty())
        return plain(403, "No password is set: run relvano --set-password.\n");
    if (!session(request))
        return plain(401, "Log in first.\n");
    // Cross-site WebSocket hijacking: a page of another site would send its own origin.
    if (request.head.count("origin") > 0) {
        const QByteArray scheme = m_options.secure ? "https://" : "http://";
        if (request.head.count("origin") != 1 || request.head.count("host") != 1 ||
            request.head.header("origin") != scheme + request.head.header("host"))
            return plain(403, "Foreign origin.\n");
    }
    return std::nullopt;
}

} // namespace relvano::web
