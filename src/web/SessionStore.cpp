/*
 * Maps each session's random token to its expiry time. Opening and checking both drop expired
 * entries first, so being in the map is what makes a token valid; checking does not extend it.
 */
#include "SessionStore.h"

#include <QRandomGenerator>
#include <array>

namespace relvano::web {

SessionStore::SessionStore(std::function<qint64()> now)
    : m_now(std::move(now)) {}

QByteArray SessionStore::open() {
    dropExpired();
    // Eight 32-bit words give 32 random bytes, which become 43 URL-safe characters without
    // padding.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    m_expiry.insert(token, m_now() + LifetimeMs);
    return token;
}

bool SessionStore::valid(const QByteArray& token) {
    dropExpired();
    return !token.isEmpty() && m_expiry.contains(token);
}

void SessionStore::close(const QByteArray& token) {
    m_expiry.remove(token);
}

void SessionStore::dropExpired() {
    const qint64 now = m_now();
    m_expiry.removeIf([now](const auto& session) { return session.value() <= now; });
}

} // namespace relvano::web
