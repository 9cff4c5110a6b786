// Placeholder until the subsystem lands.
#include "radio/RadioControl.h"
