// The [Web] section of MainSet.ini: where the web console listens, its certificate and key for
// HTTPS, and the operator's password hash.
#pragma once

#include <QHostAddress>
#include <QString>
#include <optional>

namespace relvano::foundation {
class AppFolder;
}

namespace relvano::web {

inline constexpr char16_t WebSection[] = u"Web";
inline constexpr char16_t DefaultListen[] = u"127.0.0.1:8390";

struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
    bool loopback() const { return address.isLoopback(); }
};

// "HOST:PORT" with an IP address or "localhost" ("[::1]:8390" for IPv6); nothing for anything
// else, with error saying why.
std::optional<ListenAddress> parseListen(const QString& text, QString& error);

struct WebSettings {
    QString listen;      // as written; missing: the default
    QString certificate; // paths as written; relative ones are below the application folder
    QString key;
    QString passwordHash;

    bool off() const { return listen.compare(u"off", Qt::CaseInsensitive) == 0; }
    bool https() const { return !certificate.isEmpty() || !key.isEmpty(); }

    static WebSettings read(const foundation::AppFolder& folder);
    // The password hash alone, as MainSet.ini holds it now.
    static QString readPasswordHash(const foundation::AppFolder& folder);
};

// A path of the settings: as it stands when absolute, otherwise below the application folder.
QString settingsPath(const foundation::AppFolder& folder, const QString& path);

} // namespace relvano::web
