/*
 * Makes and checks salted PBKDF2 hashes kept as four parts joined by "$". verifyPassword derives
 * the key again with the salt and iteration count found in the stored text, so hashes made with
 * another count still verify after the default changes.
 */
#include "PasswordHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <array>
#include <optional>

namespace relvano::web {

namespace {

constexpr char16_t Scheme[] = u"pbkdf2-sha256";
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
// Refuses stored texts that would keep the server busy for minutes at each login.
constexpr int IterationsLimit = 10000000;

struct StoredHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Both isPasswordHash and verifyPassword go through here, so they agree on what a hash is. Any
// part that does not fit gives nullopt, and verifyPassword then returns false without deriving
// anything.
std::optional<StoredHash> parse(const QString& stored) {
    const QStringList parts = stored.trimmed().split(u'$');
    if (parts.size() != 4 || parts[0] != QStringView(Scheme))
        return std::nullopt;
    bool number = false;
    StoredHash hash{parts[1].toInt(&number), {}, {}};
    // The abort option makes a stray character fail the parse; by default Qt would skip it and
    // decode the rest.
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!number || hash.iterations < 1 || hash.iterations > IterationsLimit || !salt || !key ||
        salt.decoded.isEmpty() || key.decoded.size() != HashBytes)
        return std::nullopt;
    hash.salt = salt.decoded;
    hash.hash = key.decoded;
    return hash;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              HashBytes);
}

// Takes as long whatever the first differing byte.
bool sameBytes(const QByteArray& left, const QByteArray& right) {
    // Both sides have 32 bytes when called from verifyPassword: parse demands that many of the
    // stored key and derive asks for as many.
    if (left.size() != right.size())
        return false;
    unsigned char difference = 0;
    // XOR leaves a bit set where two bytes differ and OR keeps it, so only equal arrays end at 0.
    for (qsizetype i = 0; i < left.size(); ++i)
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    return difference == 0;
}

} // namespace

QString hashPassword(const QString& password, int iterations) {
    // Four 32-bit words make up the 16 salt bytes.
    std::array<quint32, SaltBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), SaltBytes);
    return QString::fromUtf16(Scheme) + u'$' + QString::number(iterations) + u'$' +
           QString::fromLatin1(salt.toBase64()) + u'$' +
           QString::fromLatin1(derive(password, salt, iterations).toBase64());
}

bool verifyPassword(const QString& password, const QString& stored) {
    const std::optional<StoredHash> hash = parse(stored);
    return hash && sameBytes(derive(password, hash->salt, hash->iterations), hash->hash);
}

bool isPasswordHash(const QString& stored) {
    return parse(stored).has_value();
}

} // namespace relvano::web
