// The web console's certificate and key for HTTPS ([Web] Certificate and Key, PEM files).
#pragma once

#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace relvano::web {

// The server's TLS configuration; nothing, with error saying what is wrong, when a file cannot be
// read, holds no PEM certificate or key, or the key does not belong to the certificate.
std::optional<QSslConfiguration> readTlsFiles(const QString& certificatePath, const QString& keyPath, QString& error);

} // namespace relvano::web
