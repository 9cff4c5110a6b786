/*
 * Judges the web console's settings from the settings and TLS files alone, stopping at the first
 * problem. The order matters: "off" is accepted before the address is parsed, and the address must
 * parse before loopback() can decide whether a password is required. An item returned with an
 * empty problem is the good result.
 */
#include "WebSetupItem.h"

#include "PasswordHash.h"
#include "TlsFiles.h"
#include "WebSettings.h"

namespace relvano::web {

WebSetupCheck checkWebConsole(const foundation::AppFolder& folder) {
    WebSetupCheck check{{QStringLiteral("web console"), {}}, {}};
    const WebSettings settings = WebSettings::read(folder);
    if (settings.off())
        return check;
    QString error;
    const std::optional<ListenAddress> listen = parseListen(settings.listen, error);
    if (!listen) {
        check.item.problem = u"MainSet.ini [Web] Listen=" + settings.listen + u": " + error +
                             u"; write HOST:PORT, e.g. 127.0.0.1:8390, or off";
        return check;
    }
    // An empty hash passes here because a loopback address may go without a password; a malformed
    // one is a problem even on loopback.
    if (!settings.passwordHash.isEmpty() && !isPasswordHash(settings.passwordHash)) {
        check.item.problem = QStringLiteral("MainSet.ini [Web] PasswordHash is not a hash this program can check; "
                                            "set the password again with relvano --set-password");
        return check;
    }
    if (!listen->loopback() && settings.passwordHash.isEmpty()) {
        check.item.problem = settings.listen + QStringLiteral(" is open to the network but no password is set; "
                                                              "set one with relvano --set-password");
        return check;
    }
    // https() holds when either path is given, so a lone Certificate or Key is checked here too
    // and does not pass as plain HTTP.
    if (settings.https()) {
        if (!readTlsFiles(settingsPath(folder, settings.certificate), settingsPath(folder, settings.key), error))
            check.item.problem = error + u"; give [Web] Certificate and Key as PEM files that belong together";
        return check;
    }
    if (!listen->loopback())
        check.note = u"relvano: note: the web console listens on " + settings.listen +
                     u" without HTTPS: the password crosses the network readable; give [Web] Certificate and Key "
                     u"or put it behind a reverse proxy with HTTPS";
    return check;
}

} // namespace relvano::web
