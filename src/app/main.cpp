// relvano: wiring only. Parses the command line and starts the wanted action.
#include "CommandLine.h"
#include "Launcher.h"
#include "SetupCommands.h"
#include "SignalWatcher.h"

#include <cstdio>

using relvano::app::CommandLine;

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QString error;
    const std::optional<CommandLine> line = CommandLine::parse(arguments, error);
    if (!line) {
        std::fprintf(stderr, "relvano: %s\nTry 'relvano --help'.\n", qPrintable(error));
        return 2;
    }
    switch (line->action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("relvano %s\n", RELVANO_VERSION);
        return 0;
    case CommandLine::Action::Export:
        return relvano::app::runExport(*line, argc, argv);
    case CommandLine::Action::InitDeviceDb:
        return relvano::app::initDeviceDatabase(*line, argc, argv);
    case CommandLine::Action::InitAppDir:
        return relvano::app::initAppDir(*line, argc, argv);
    case CommandLine::Action::CheckSetup:
        return relvano::app::checkSetup(*line, argc, argv);
    case CommandLine::Action::Command:
        return relvano::app::runCommand(*line, argc, argv);
    case CommandLine::Action::SetPassword:
        return relvano::app::setWebPassword(*line, argc, argv);
    case CommandLine::Action::Run:
        break;
    }
    // Before any thread exists, so that SIGINT and SIGTERM reach only the event loop's watcher and
    // the server shuts down in order. The one-shot actions keep the default: a signal ends them.
    relvano::app::SignalWatcher::blockTerminationSignals();
    return relvano::app::runServer(*line, argc, argv);
}
