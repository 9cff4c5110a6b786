// The listener's request-head reader: complete, incomplete and refused heads.
#include "web/RequestHead.h"

#include <gtest/gtest.h>

namespace {

using relvano::web::HeadLimit;
using relvano::web::HeadRead;
using relvano::web::readRequestHead;
using Status = HeadRead::Status;

struct HeadCase {
    const char* name;
    QByteArray bytes;
    Status status;
};

TEST(RequestHeadTest, ReadsOrRefusesEachHead) {
    const HeadCase cases[] = {
        {"plain get", "GET / HTTP/1.1\r\nHost: localhost:8390\r\n\r\n", Status::Complete},
        {"head only, body follows", "POST /login HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Status::Complete},
        {"no blank line yet", "GET / HTTP/1.1\r\nHost: x\r\n", Status::Incomplete},
        {"nothing yet", "", Status::Incomplete},
        {"two words", "GET /\r\n\r\n", Status::Bad},
        {"not http", "GET / SPDY/3\r\n\r\n", Status::Bad},
        {"bad method", "G(T / HTTP/1.1\r\n\r\n", Status::Bad},
        {"folded header", "GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n", Status::Bad},
        {"space before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", Status::Bad},
        {"no colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", Status::Bad},
        {"control in value", QByteArray("GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n"), Status::Bad},
        {"over the limit", "GET / HTTP/1.1\r\nX: " + QByteArray(HeadLimit, 'a'), Status::Bad},
        {"blank line beyond the limit", "GET / HTTP/1.1\r\nX: " + QByteArray(HeadLimit, 'a') + "\r\n\r\n", Status::Bad},
    };
    for (const HeadCase& test : cases)
        EXPECT_EQ(readRequestHead(test.bytes).status, test.status) << test.name;
}

TEST(RequestHeadTest, KeepsMethodTargetAndHeadersWithLowerCaseNames) {
    const HeadRead read = readRequestHead("GET /console?x=1 HTTP/1.1\r\nHost: localhost:8390\r\nUpgrade: WebSocket\r\n"
                                          "Cookie: a=1\r\ncookie:  b=2 \r\n\r\n");
    ASSERT_EQ(read.status, Status::Complete);
    EXPECT_EQ(read.head.method, "GET");
    EXPECT_EQ(read.head.target, "/console?x=1");
    EXPECT_EQ(read.head.header("host"), "localhost:8390");
    EXPECT_EQ(read.head.count("cookie"), 2);
    EXPECT_EQ(read.head.header("cookie"), "a=1");
    EXPECT_TRUE(read.head.isWebSocketUpgrade());
    EXPECT_EQ(read.head.header("origin"), QByteArray());
}

TEST(RequestHeadTest, RefusesABodyOfNoStatedLengthOrOverTheLimitBeforeItIsRead) {
    const struct {
        const char* headers;
        std::optional<int> refusal;
    } cases[] = {
        {"", std::nullopt},
        {"Content-Length: 0\r\n", std::nullopt},
        {"Content-Length: 65536\r\n", std::nullopt},
        {"Content-Length: 65537\r\n", 413},
        {"Content-Length: 99999999999999999999999\r\n", 400},
        {"Content-Length: -1\r\n", 400},
        {"Content-Length: 1, 1\r\n", 400},
        {"Content-Length: 3\r\nContent-Length: 3\r\n", 400},
        {"Transfer-Encoding: chunked\r\n", 411},
        {"Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", 411},
    };
    for (const auto& test : cases) {
        const QByteArray head = QByteArray("POST /login HTTP/1.1\r\n") + test.headers + "\r\n";
        const HeadRead read = readRequestHead(head);
        ASSERT_EQ(read.status, Status::Complete) << test.headers;
        EXPECT_EQ(read.head.bodyRefusal(), test.refusal) << test.headers;
    }
}

} // namespace
