// The limit on guessing the web console's password: after 5 wrong passwords from one address
// within 60 s (the login form's and HTTP basic authentication's alike), that address is refused
// until the oldest of them is a minute old.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace relvano::web {

class LoginLimiter {
public:
    static constexpr int FailureLimit = 5;
    static constexpr qint64 WindowMs = 60 * 1000;

    // now: milliseconds on a clock that never goes back.
    explicit LoginLimiter(std::function<qint64()> now);

    // Whether the address may try a password now.
    bool allowed(const QString& address);
    void recordFailure(const QString& address);

private:
    void dropOld();

    std::function<qint64()> m_now;
    QHash<QString, QList<qint64>> m_failures; // per address, oldest first
};

} // namespace relvano::web
