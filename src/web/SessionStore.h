// The web console's sessions: a random token per login, ended by logout, after 12 hours, or by a
// restart (they live in memory only).
#pragma once

#include <QByteArray>
#include <QHash>
#include <functional>

namespace relvano::web {

class SessionStore {
public:
    static constexpr qint64 LifetimeMs = 12LL * 60 * 60 * 1000;

    // now: milliseconds on a clock that never goes back.
    explicit SessionStore(std::function<qint64()> now);

    // A new session's token: 256 random bits from the system's generator, in base64url.
    QByteArray open();
    // Whether the token is a session that has not ended.
    bool valid(const QByteArray& token);
    void close(const QByteArray& token);
    qsizetype count() const { return m_expiry.size(); }

private:
    void dropExpired();

    std::function<qint64()> m_now;
    QHash<QByteArray, qint64> m_expiry;
};

} // namespace relvano::web
