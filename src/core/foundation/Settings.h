// The three modes of MainSet.ini that choose the host channel and the device store, read once
// at start-up. Every comparison with them is exact: "msg" selects nothing.
#pragma once

#include <QString>

namespace relvano::foundation {

class Profile;

inline constexpr char16_t MainSetFile[] = u"MainSet.ini";
inline constexpr char16_t DbSetFile[] = u"DBSet.ini";

struct Modes {
    QString g_NotifyMode; // "MSG" or "SCK"
    QString g_Protocol;   // "TCP" or "UDP"
    QString g_DeviceSave; // "MDB" or "TXT"

    // Reads NotifyMode/Mode, Protocol/Mode and DeviceSave/Mode, in this order.
    static Modes read(const Profile& profile);

    bool notifyByMessages() const { return g_NotifyMode == u"MSG"; }
    bool notifyBySocket() const { return g_NotifyMode == u"SCK"; }
    bool tcp() const { return g_Protocol == u"TCP"; }
    bool udp() const { return g_Protocol == u"UDP"; }
    bool storeInDatabase() const { return g_DeviceSave == u"MDB"; }
    bool storeInText() const { return g_DeviceSave == u"TXT"; }
};

} // namespace relvano::foundation
