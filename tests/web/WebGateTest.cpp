// The web console's rules apart from sockets: which request gets which answer, and the headers,
// cookie and limit that come with it.
#include "web/WebGate.h"
#include "web/LoginLimiter.h"
#include "web/PasswordHash.h"
#include "web/SessionStore.h"

#include <gtest/gtest.h>

namespace {

using namespace relvano::web;

constexpr quint16 Port = 8390;
const QString Password = QStringLiteral("right password");

class WebGateTest : public ::testing::Test {
protected:
    WebGate gate(bool loopbackOnly = true, bool secure = false) {
        return WebGate({loopbackOnly, Port, secure},
                       {[this] { return hash; }, [] { return QByteArray("metrics\n"); }, {}}, sessions, limiter);
    }

    static WebRequest request(const QByteArray& method, const QByteArray& target,
                              QList<QPair<QByteArray, QByteArray>> headers = {}, const QByteArray& body = {}) {
        WebRequest web;
        web.head.method = method;
        web.head.target = target;
        const bool ownHost =
            std::none_of(headers.cbegin(), headers.cend(), [](const auto& header) { return header.first == "host"; });
        if (ownHost)
            web.head.headers.append(qMakePair(QByteArray("host"), QByteArray("localhost:8390")));
        web.head.headers += headers;
        web.body = body;
        web.remoteAddress = QStringLiteral("127.0.0.1");
        return web;
    }

    QByteArray loginToken(WebGate& web) {
        const WebAnswer answer = web.answer(request("POST", "/login", {}, "password=right+password"));
        EXPECT_EQ(answer.status, 204);
        const QByteArray cookie = answer.header("Set-Cookie");
        return cookie.mid(cookie.indexOf('=') + 1, cookie.indexOf(';') - cookie.indexOf('=') - 1);
    }

    qint64 now = 0;
    SessionStore sessions{[this] { return now; }};
    LoginLimiter limiter{[this] { return now; }};
    QString hash = hashPassword(Password, 1000);
};

TEST_F(WebGateTest, EveryAnswerCarriesTheSecurityHeadersAndThePagesTheirPolicy) {
    WebGate web = gate();
    const WebRequest requests[] = {request("GET", "/"), request("GET", "/console.js"), request("GET", "/nothing"),
                                   request("GET", "/metrics"), request("GET", "/", {{"host", "evil.example:8390"}})};
    for (const WebRequest& each : requests) {
        const WebAnswer answer = web.answer(each);
        EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff") << each.head.target.constData();
        EXPECT_EQ(answer.header("Referrer-Policy"), "no-referrer");
        EXPECT_EQ(answer.header("X-Frame-Options"), "DENY");
    }
    EXPECT_EQ(web.answer(request("GET", "/")).header("Content-Security-Policy"), "default-src 'self'");
    EXPECT_EQ(web.answer(request("GET", "/console.css")).header("Content-Security-Policy"), "default-src 'self'");
}

TEST_F(WebGateTest, AnswersEachPathAsTheRulesSay) {
    WebGate web = gate();
    const QByteArray token = loginToken(web);
    const QByteArray cookie = QByteArray("relvano_session=") + token;
    const QByteArray basic = "Basic " + QByteArray("anyone:right password").toBase64();
    struct Case {
        const char* name;
        WebRequest request;
        int status;
    };
    const Case cases[] = {
        {"page", request("GET", "/"), 200},
        {"page with a query", request("GET", "/?x=1"), 200},
        {"script", request("GET", "/console.js"), 200},
        {"unknown path", request("GET", "/etc/passwd"), 404},
        {"page by post", request("POST", "/"), 404},
        {"login by get", request("GET", "/login"), 404},
        {"wrong password", request("POST", "/login", {}, "password=wrong"), 401},
        {"no password field", request("POST", "/login", {}, "user=x"), 401},
        {"metrics without anything", request("GET", "/metrics"), 401},
        {"metrics with the session", request("GET", "/metrics", {{"cookie", cookie}}), 200},
        {"metrics with basic auth", request("GET", "/metrics", {{"authorization", basic}}), 200},
        {"metrics with a wrong basic password",
         request("GET", "/metrics", {{"authorization", "Basic " + QByteArray("x:wrong").toBase64()}}), 401},
        {"console without upgrade", request("GET", "/console", {{"cookie", cookie}}), 426},
        {"console without session", request("GET", "/console"), 401},
        {"foreign host name", request("GET", "/", {{"host", "rebound.example:8390"}}), 403},
        {"own name without the port", request("GET", "/", {{"host", "localhost"}}), 403},
        {"own name with another port", request("GET", "/", {{"host", "127.0.0.1:8391"}}), 403},
        {"loopback IPv6", request("GET", "/", {{"host", "[::1]:8390"}}), 200},
        {"two hosts", request("GET", "/", {{"host", "localhost:8390"}, {"host", "localhost:8390"}}), 403},
    };
    for (const Case& test : cases)
        EXPECT_EQ(web.answer(test.request).status, test.status) << test.name;
}

TEST_F(WebGateTest, TheConsoleUpgradesOnlyWithSessionAndItsOwnOrigin) {
    WebGate web = gate();
    const QByteArray cookie = QByteArray("relvano_session=") + loginToken(web);
    struct Case {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<int> refusal;
    };
    const Case cases[] = {
        {"session, no origin", {{"cookie", cookie}}, std::nullopt},
        {"session, own origin", {{"cookie", cookie}, {"origin", "http://localhost:8390"}}, std::nullopt},
        {"no session", {{"origin", "http://localhost:8390"}}, 401},
        {"forged session", {{"cookie", "relvano_session=AAAA"}}, 401},
        {"foreign origin", {{"cookie", cookie}, {"origin", "http://evil.example"}}, 403},
        {"other scheme", {{"cookie", cookie}, {"origin", "https://localhost:8390"}}, 403},
        {"other port", {{"cookie", cookie}, {"origin", "http://localhost:8391"}}, 403},
        {"another own name", {{"cookie", cookie}, {"origin", "http://127.0.0.1:8390"}}, 403},
        {"null origin", {{"cookie", cookie}, {"origin", "null"}}, 403},
    };
    for (const Case& test : cases) {
        const std::optional<WebAnswer> refusal = web.refuseConsole(request("GET", "/console", test.headers));
        EXPECT_EQ(refusal ? std::optional(refusal->status) : std::nullopt, test.refusal) << test.name;
    }
}

TEST_F(WebGateTest, LoginSetsTheSessionCookieWithItsFlags) {
    WebGate web = gate();
    const QByteArray cookie =
        web.answer(request("POST", "/login", {}, "password=right%20password")).header("Set-Cookie");
    EXPECT_TRUE(cookie.startsWith("relvano_session="));
    EXPECT_TRUE(cookie.endsWith("; HttpOnly; SameSite=Strict; Path=/")) << cookie.constData();
    WebGate secure = gate(true, true);
    EXPECT_TRUE(secure.answer(request("POST", "/login", {}, "password=right+password"))
                    .header("Set-Cookie")
                    .endsWith("; HttpOnly; SameSite=Strict; Path=/; Secure"));
}

TEST_F(WebGateTest, LogoutEndsTheSession) {
    WebGate web = gate();
    const QByteArray cookie = QByteArray("relvano_session=") + loginToken(web);
    EXPECT_EQ(web.answer(request("GET", "/metrics", {{"cookie", cookie}})).status, 200);
    const WebAnswer logout = web.answer(request("POST", "/logout", {{"cookie", cookie}}));
    EXPECT_EQ(logout.status, 204);
    EXPECT_TRUE(logout.header("Set-Cookie").contains("Max-Age=0"));
    EXPECT_EQ(web.answer(request("GET", "/metrics", {{"cookie", cookie}})).status, 401);
}

TEST_F(WebGateTest, SixthWrongPasswordGets429AlsoThroughBasicAuthentication) {
    WebGate web = gate();
    const QByteArray wrongBasic = "Basic " + QByteArray("x:wrong").toBase64();
    for (int failure = 0; failure < 3; ++failure)
        EXPECT_EQ(web.answer(request("POST", "/login", {}, "password=wrong")).status, 401);
    for (int failure = 0; failure < 2; ++failure)
        EXPECT_EQ(web.answer(request("GET", "/metrics", {{"authorization", wrongBasic}})).status, 401);
    EXPECT_EQ(web.answer(request("POST", "/login", {}, "password=wrong")).status, 429);
    EXPECT_EQ(web.answer(request("POST", "/login", {}, "password=right+password")).status, 429);
    now += LoginLimiter::WindowMs;
    EXPECT_EQ(web.answer(request("POST", "/login", {}, "password=right+password")).status, 204);
}

TEST_F(WebGateTest, WithoutAPasswordOnlyThePageThatSaysHowToSetOneAnswers) {
    hash.clear();
    WebGate web = gate();
    const WebAnswer page = web.answer(request("GET", "/"));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("relvano --set-password"));
    EXPECT_FALSE(page.body.contains("<script")) << "self-contained";
    EXPECT_FALSE(page.body.contains("<link"));
    for (const char* path : {"/console.js", "/login", "/metrics", "/console", "/nothing"})
        EXPECT_EQ(web.answer(request(path == QByteArray("/login") ? "POST" : "GET", path)).status, 403) << path;
    EXPECT_EQ(web.refuseConsole(request("GET", "/console"))->status, 403);
}

TEST_F(WebGateTest, ANonLoopbackConsoleAnswersToAnyHostName) {
    WebGate web = gate(false);
    EXPECT_EQ(web.answer(request("GET", "/", {{"host", "pos-server.lan:8390"}})).status, 200);
}

} // namespace
