// [Web] Listen as the web console and --check-setup read it.
#include "web/WebSettings.h"

#include <gtest/gtest.h>

namespace {

using namespace relvano::web;

TEST(WebSettingsTest, ReadsListenAddresses) {
    struct Case {
        const char* text;
        bool valid;
        bool loopback;
        quint16 port;
    };
    const Case cases[] = {
        {"127.0.0.1:8390", true, true, 8390},
        {"localhost:80", true, true, 80},
        {"[::1]:8390", true, true, 8390},
        {"0.0.0.0:8390", true, false, 8390},
        {"192.168.1.5:1", true, false, 1},
        {"[::]:8390", true, false, 8390},
        {"127.0.0.1", false, false, 0},
        {"127.0.0.1:0", false, false, 0},
        {"127.0.0.1:65536", false, false, 0},
        {"::1:8390", false, false, 0},
        {"server.lan:8390", false, false, 0},
        {":8390", false, false, 0},
        {"", false, false, 0},
    };
    for (const Case& test : cases) {
        QString error;
        const std::optional<ListenAddress> listen = parseListen(QString::fromLatin1(test.text), error);
        ASSERT_EQ(listen.has_value(), test.valid) << test.text;
        EXPECT_EQ(error.isEmpty(), test.valid) << test.text;
        if (!listen)
            continue;
        EXPECT_EQ(listen->loopback(), test.loopback) << test.text;
        EXPECT_EQ(listen->port, test.port) << test.text;
    }
}

} // namespace
