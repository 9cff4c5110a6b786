/*
 * Turns SIGINT and SIGTERM into terminationRequested, emitted from the event loop instead of a
 * signal handler. Blocking has to come first, because a signal that is not blocked takes its
 * default action and ends the process.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

namespace relvano::app {

namespace {

sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void SignalWatcher::blockTerminationSignals() {
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

SignalWatcher::SignalWatcher(QObject* parent)
    : QObject(parent) {
    const sigset_t signals = terminationSignals();
    // Non-blocking, because readSignal() reads until nothing is left and its last read would
    // otherwise stall the event loop; close-on-exec keeps the descriptor out of programs started
    // later.
    m_fileDescriptor = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fileDescriptor < 0) {
        std::fputs("relvano: cannot watch SIGINT and SIGTERM; use the quit command or close the window\n", stderr);
        return;
    }
    m_notifier = new QSocketNotifier(m_fileDescriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readSignal);
}

SignalWatcher::~SignalWatcher() {
    if (m_fileDescriptor >= 0)
        ::close(m_fileDescriptor);
}

void SignalWatcher::readSignal() {
    signalfd_siginfo info{};
    while (::read(m_fileDescriptor, &info, sizeof info) == ssize_t(sizeof info))
        Q_EMIT terminationRequested(int(info.ssi_signo));
}

} // namespace relvano::app
