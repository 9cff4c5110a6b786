// The foundation services one server owns, bundled so that operations take one reference.
#pragma once

#include "ActivityList.h"
#include "AppFolder.h"
#include "Clock.h"
#include "EventPump.h"
#include "Log.h"
#include "OperatorPort.h"
#include "Profile.h"
#include "Reporter.h"

namespace relvano::foundation {

// Owns the log, the reporter, the profile access and the activity list of one server.
// The clock, the console and the pump are given; they must outlive it.
class Foundation {
public:
    Foundation(AppFolder folder, const Clock& clock, OperatorPort& console, EventPump pump);
    Foundation(const Foundation&) = delete;
    Foundation& operator=(const Foundation&) = delete;

    const AppFolder folder;
    const Clock& clock;
    OperatorPort& console;
    const EventPump pump;
    Log log;
    const Reporter reporter;
    const Profile profile;
    ActivityList activity;
};

} // namespace relvano::foundation
