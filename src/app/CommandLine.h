// The relvano command line: what to run and where the application folder is.
#pragma once

#include "foundation/AppFolder.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace relvano::app {

struct CommandLine {
    enum class Action { Run, Export, InitDeviceDb, InitAppDir, CheckSetup, Command, SetPassword, Help, Version };

    Action action = Action::Run;
    QString appDir; // empty: the folder of the executable
    bool headless = false;
    QString hostHandle;   // the text after the options: the host window handle in mode "MSG"
    QString newAppDir;    // --init-app-dir: the folder to make
    bool connect = false; // --check-setup --connect: also open the restaurant database
    QString command;      // --command: the line command for the folder's running server

    // Parses the arguments (without the program name). On bad input, returns nothing and sets error.
    static std::optional<CommandLine> parse(const QStringList& arguments, QString& error);
    // The application folder: --app-dir, otherwise the folder of the executable.
    foundation::AppFolder folder() const;
    static QString helpText();
};

} // namespace relvano::app
