#include "Settings.h"

#include "Profile.h"

namespace relvano::foundation {

Modes Modes::read(const Profile& profile) {
    Modes modes;
    // The order matters: the first read creates a missing MainSet.ini holding NotifyMode.
    modes.g_NotifyMode = profile.GetFromINI(MainSetFile, u"NotifyMode", u"Mode");
    modes.g_Protocol = profile.GetFromINI(MainSetFile, u"Protocol", u"Mode");
    modes.g_DeviceSave = profile.GetFromINI(MainSetFile, u"DeviceSave", u"Mode");
    return modes;
}

} // namespace relvano::foundation
