// The web console's item of `relvano --check-setup`.
#pragma once

#include "console/SetupItem.h"

namespace relvano::foundation {
class AppFolder;
}

namespace relvano::web {

struct WebSetupCheck {
    console::SetupItem item;
    QString note; // for standard error: a LAN address served without HTTPS; empty otherwise
};

// ok for Listen=off and for a loopback address with or without a password; a problem for a bad
// address, another address without a password, a password hash this program cannot check, or a
// certificate or key that cannot be read or do not belong together. The port is not tried: a
// server of this folder may hold it.
WebSetupCheck checkWebConsole(const foundation::AppFolder& folder);

} // namespace relvano::web
