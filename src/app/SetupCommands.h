// The installation's two commands: --init-app-dir makes an application folder, --check-setup
// checks one. Each makes its own application object.
#pragma once

#include "CommandLine.h"

#include "console/SetupItem.h"

namespace relvano::app {

// Makes the folder line.newAppDir from the template and, when its MainSet.ini keeps the devices in
// PDA.db, the device database. One standard-output line per thing made or kept; 0, or 1 with the
// reason on standard error.
int initAppDir(const CommandLine& line, int& argc, char** argv);
// Prints one line per item on standard output and a summary on standard error; 0 only when no item
// has a problem.
int checkSetup(const CommandLine& line, int& argc, char** argv);

// Whether a font that can show Chinese is installed (needs a QGuiApplication).
console::SetupItem chineseFontItem();

} // namespace relvano::app
