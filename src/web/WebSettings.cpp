/*
 * Reads the [Web] values as trimmed text and, as a separate step, turns the listen text into an
 * address and port. WebSettings::read judges nothing, so a caller tests off() first and only then
 * gives listen to parseListen, which would refuse "off" for its missing colon.
 */
#include "WebSettings.h"

#include "foundation/AppFolder.h"
#include "foundation/Profile.h"
#include "foundation/Settings.h"

#include <QDir>

namespace relvano::web {

namespace {

QString read(const foundation::AppFolder& folder, QStringView key) {
    return foundation::readProfileString(folder.path(foundation::MainSetFile), WebSection, key).trimmed();
}

} // namespace

std::optional<ListenAddress> parseListen(const QString& text, QString& error) {
    // The last colon parts host from port, so in "[::1]:8390" the earlier ones stay with the host.
    // A colon at position 0 leaves no host and is refused like a missing one.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        error = QStringLiteral("Listen needs HOST:PORT");
        return std::nullopt;
    }
    QString host = text.left(colon);
    bool number = false;
    const uint port = text.mid(colon + 1).toUInt(&number);
    // The range is checked before the cast to quint16 below, where 65536 would wrap to 0.
    if (!number || port == 0 || port > 65535) {
        error = QStringLiteral("Listen needs a port from 1 to 65535");
        return std::nullopt;
    }
    // Without the brackets rule a bare "::1" would be split into host ":" and port 1.
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':')) {
        error = QStringLiteral("Listen needs an IPv6 address in brackets");
        return std::nullopt;
    }
    ListenAddress listen{QHostAddress(host), quint16(port)};
    // QHostAddress parses addresses and looks up no names, so "localhost" comes out null above and
    // is set here to 127.0.0.1.
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        listen.address = QHostAddress(QHostAddress::LocalHost);
    if (listen.address.isNull()) {
        error = QStringLiteral("Listen needs an IP address or localhost");
        return std::nullopt;
    }
    return listen;
}

WebSettings WebSettings::read(const foundation::AppFolder& folder) {
    WebSettings settings;
    settings.listen = web::read(folder, u"Listen");
    if (settings.listen.isEmpty())
        settings.listen = QString::fromUtf16(DefaultListen);
    settings.certificate = web::read(folder, u"Certificate");
    settings.key = web::read(folder, u"Key");
    settings.passwordHash = web::read(folder, u"PasswordHash");
    return settings;
}

QString WebSettings::readPasswordHash(const foundation::AppFolder& folder) {
    return web::read(folder, u"PasswordHash");
}

QString settingsPath(const foundation::AppFolder& folder, const QString& path) {
    return QDir::isAbsolutePath(path) ? path : folder.path(path);
}

} // namespace relvano::web
