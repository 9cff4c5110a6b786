// Placeholder until the subsystem lands.
#include "host/HostInterfaces.h"
