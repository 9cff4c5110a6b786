// relvano-host-sim: the host ordering application's stand-in for the server's host channel.
#include "HostSim.h"
#include "HostSimOptions.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

using relvano::hostsim::HostSim;

namespace {

// The flush matters when the output goes to a pipe or a file: stdout is then buffered in blocks,
// and a program waiting for a line would not see it in time.
void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Reads standard input without blocking the event loop and runs each complete line. The end of
// the input is no command: the simulator keeps serving the channel.
class CommandReader : public QObject {
public:
    explicit CommandReader(HostSim& sim)
        : m_sim(sim)
        , m_notifier(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &CommandReader::readInput);
    }

private:
    // Reads just once per activation: a second read could block when no more input is waiting.
    // Whatever exceeds the chunk raises the notifier again.
    void readInput() {
        char chunk[4096];
        const ssize_t length = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (length < 0 && errno == EINTR)
            return;
        // A descriptor at its end stays readable, so the notifier would fire without pause if it
        // were left enabled.
        if (length <= 0) {
            m_notifier.setEnabled(false);
            return;
        }
        m_pending.append(chunk, length);
        qsizetype end;
        // Lines are cut as bytes and decoded only when complete, so a UTF-8 character split
        // between two reads stays whole. A tail without a line end waits in m_pending.
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
            m_sim.executeCommand(line);
        }
    }

    HostSim& m_sim;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

} // namespace

// Exit codes: 0 after the help text or a normal end, 1 when the channel cannot be started, 2 for
// bad arguments. Help is tested first because the parser then returns options it has not checked.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString error;
    bool help = false;
    const auto options = relvano::hostsim::parseHostSimOptions(app.arguments(), error, help);
    if (help) {
        std::fputs(relvano::hostsim::hostSimUsage().toUtf8().constData(), stdout);
        return 0;
    }
    if (!options) {
        std::fprintf(stderr, "relvano-host-sim: %s\n%s", error.toUtf8().constData(), "Try relvano-host-sim --help.\n");
        return 2;
    }
    HostSim sim(*options, printLine);
    QObject::connect(&sim, &HostSim::quitRequested, &app, &QCoreApplication::quit);
    if (!sim.start())
        return 1;
    CommandReader reader(sim);
    return app.exec();
}
