// The actions of the relvano command line, each with its own application object.
#pragma once

#include "CommandLine.h"

namespace relvano::app {

// Runs the server until it is closed: with the main window when there is a display and
// --headless was not given, otherwise headless. Returns the process's exit code.
int runServer(const CommandLine& line, int& argc, char** argv);
// One export run on the headless console: 0 when every table was written, 1 otherwise.
int runExport(const CommandLine& line, int& argc, char** argv);
// Creates PDA.db with the device table unless it is there: 0, or 1 with the reason on stderr.
int initDeviceDatabase(const CommandLine& line, int& argc, char** argv);

// Sends one line command to the folder's running server through its console socket and writes
// the reply's lines: 0 when it succeeded, 1 when it was refused or failed, 2 when no server runs.
int runCommand(const CommandLine& line, int& argc, char** argv);
// Sets the web console's password of the folder (relvano --set-password): 0, or 1 with the reason.
int setWebPassword(const CommandLine& line, int& argc, char** argv);

// Whether a window can be shown: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
bool hasDisplay();

} // namespace relvano::app
