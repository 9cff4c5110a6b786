// The 5-failure limit per address and the sessions' lifetime, on a hand-set clock.
#include "web/LoginLimiter.h"
#include "web/SessionStore.h"

#include <gtest/gtest.h>

namespace {

using namespace relvano::web;

TEST(LoginLimiterTest, RefusesAnAddressAfterFiveFailuresForTheRestOfTheMinute) {
    qint64 now = 1000;
    LoginLimiter limiter([&now] { return now; });
    const QString address = QStringLiteral("192.0.2.7");
    for (int failure = 0; failure < LoginLimiter::FailureLimit; ++failure) {
        EXPECT_TRUE(limiter.allowed(address)) << failure;
        limiter.recordFailure(address);
        now += 10 * 1000;
    }
    EXPECT_FALSE(limiter.allowed(address));
    EXPECT_TRUE(limiter.allowed(QStringLiteral("192.0.2.8"))) << "another address is not limited";
    now = 1000 + LoginLimiter::WindowMs - 1;
    EXPECT_FALSE(limiter.allowed(address));
    now = 1000 + LoginLimiter::WindowMs;
    EXPECT_TRUE(limiter.allowed(address)) << "the oldest failure is a minute old";
}

TEST(LoginLimiterTest, FailuresSpreadOverMoreThanAMinuteNeverLimit) {
    qint64 now = 0;
    LoginLimiter limiter([&now] { return now; });
    for (int failure = 0; failure < 20; ++failure) {
        EXPECT_TRUE(limiter.allowed(QStringLiteral("::1"))) << failure;
        limiter.recordFailure(QStringLiteral("::1"));
        now += 15 * 1000;
    }
}

TEST(SessionStoreTest, TokensAreLongRandomAndEndAtLogoutOrAfterTwelveHours) {
    qint64 now = 0;
    SessionStore sessions([&now] { return now; });
    const QByteArray first = sessions.open();
    const QByteArray second = sessions.open();
    EXPECT_NE(first, second);
    EXPECT_GE(QByteArray::fromBase64(first, QByteArray::Base64UrlEncoding).size() * 8, 128);
    EXPECT_TRUE(sessions.valid(first));
    EXPECT_FALSE(sessions.valid(QByteArray()));
    EXPECT_FALSE(sessions.valid(first + 'x'));
    sessions.close(first);
    EXPECT_FALSE(sessions.valid(first));
    now = SessionStore::LifetimeMs - 1;
    EXPECT_TRUE(sessions.valid(second));
    now = SessionStore::LifetimeMs;
    EXPECT_FALSE(sessions.valid(second));
    EXPECT_EQ(sessions.count(), 0);
}

} // namespace
