/*
 * Builds one server's services in the order in which they depend on each other.
 */
#include "Foundation.h"

namespace relvano::foundation {

// this-> picks the members, as the parameters of the same name are already moved from.
Foundation::Foundation(AppFolder folder, const Clock& clock, OperatorPort& console, EventPump pump)
    : folder(std::move(folder))
    , clock(clock)
    , console(console)
    , pump(std::move(pump))
    , log(this->folder, clock)
    , reporter(log, console)
    , profile(this->folder, reporter)
    , activity(console, this->pump) {}

} // namespace relvano::foundation
