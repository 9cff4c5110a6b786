// relvano-radio-sim: the radio coordinator and its PDAs, for running and testing the server
// without radio hardware. Lines on standard output; line commands on standard input.
#include "RadioSim.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

using namespace relvano::radiosim;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const ParsedOptions parsed = parseSimOptions(app.arguments());
    if (parsed.help) {
        std::fputs(simHelpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "relvano-radio-sim: %s\n%s", parsed.error.toUtf8().constData(),
                     "Try relvano-radio-sim --help.\n");
        return 2;
    }

    RadioSim sim(*parsed.options);
    QObject::connect(&sim, &RadioSim::lineWritten, [](const QString& line) {
        std::fputs((line + u'\n').toUtf8().constData(), stdout);
        std::fflush(stdout);
    });
    QObject::connect(&sim, &RadioSim::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QString error;
    if (!sim.listen(&error)) {
        std::fprintf(stderr, "relvano-radio-sim: cannot listen: %s\n", error.toUtf8().constData());
        return 1;
    }

    // Standard input is read as it comes; its end is no command, the simulator keeps running.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            if (!pending.isEmpty())
                sim.executeCommand(QString::fromUtf8(pending));
            pending.clear();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (!sim.executeCommand(line))
                return;
        }
    });
    return app.exec();
}
