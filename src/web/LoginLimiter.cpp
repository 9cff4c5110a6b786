/*
 * Keeps the times of failed logins per address and counts those still inside the window; both
 * public methods drop the old ones first.
 */
#include "LoginLimiter.h"

namespace relvano::web {

LoginLimiter::LoginLimiter(std::function<qint64()> now)
    : m_now(std::move(now)) {}

bool LoginLimiter::allowed(const QString& address) {
    dropOld();
    return m_failures.value(address).size() < FailureLimit;
}

void LoginLimiter::recordFailure(const QString& address) {
    dropOld();
    m_failures[address].append(m_now());
}

void LoginLimiter::dropOld() {
    const qint64 oldest = m_now() - WindowMs;
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        it->removeIf([oldest](qint64 time) { return time <= oldest; });
        // Erasing addresses without recent failures keeps the hash from growing with each address
        // ever seen.
        it = it->isEmpty() ? m_failures.erase(it) : std::next(it);
    }
}

} // namespace relvano::web
