// relvano: wiring only. Parses the command line and starts the wanted action.
#include "CommandLine.h"

#include <QCoreApplication>
#include <cstdio>

using relvano::app::CommandLine;

int main(int argc, char** argv)
{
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
    default:
        std::fputs("relvano: the server itself is not built yet; only --help and --version work.\n", stderr);
        return 1;
    }
}
