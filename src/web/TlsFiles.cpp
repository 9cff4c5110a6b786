/*
 * Turns a PEM certificate chain and a PEM private key into a server's TLS configuration. Paths,
 * files, certificate, key and their match are checked in that order, and the first failure sets
 * error and returns nothing.
 */
#include "TlsFiles.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace relvano::web {

namespace {

std::optional<QByteArray> readFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + u": cannot be read (" + file.errorString() + u')';
        return std::nullopt;
    }
    return file.readAll();
}

// Both encodings hold the public key's material whole (RSA: modulus and exponent; EC: the public
// point), so the tail of the certificate's public key appears in a key that belongs to it.
bool keyBelongs(const QSslCertificate& certificate, const QSslKey& key) {
    const QByteArray publicKey = certificate.publicKey().toDer();
    const QByteArray privateKey = key.toDer();
    // The tail stays clear of the algorithm header in front, which the private key encodes
    // differently. For RSA with exponent 65537 it is the modulus's last 43 bytes and the 5 bytes
    // of the encoded exponent, which follow each other in the private key too.
    constexpr qsizetype Tail = 48;
    return publicKey.size() > Tail && privateKey.contains(publicKey.right(Tail));
}

} // namespace

std::optional<QSslConfiguration> readTlsFiles(const QString& certificatePath, const QString& keyPath, QString& error) {
    if (certificatePath.isEmpty() || keyPath.isEmpty()) {
        error = QStringLiteral("HTTPS needs both [Web] Certificate and [Web] Key");
        return std::nullopt;
    }
    const std::optional<QByteArray> certificateText = readFile(certificatePath, error);
    if (!certificateText)
        return std::nullopt;
    const std::optional<QByteArray> keyText = readFile(keyPath, error);
    if (!keyText)
        return std::nullopt;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(*certificateText, QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull()) {
        error = certificatePath + u": holds no PEM certificate";
        return std::nullopt;
    }
    QSslKey key;
    // QSslKey must be told the algorithm, so each is tried until one parses.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(*keyText, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull()) {
        error = keyPath + u": holds no PEM private key without a passphrase";
        return std::nullopt;
    }
    // The server's own certificate must come first in its file, with intermediates after it: only
    // the first is matched with the key.
    if (!keyBelongs(chain.first(), key)) {
        error = keyPath + u": the key does not belong to the certificate " + certificatePath;
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Browsers are not asked for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace relvano::web
