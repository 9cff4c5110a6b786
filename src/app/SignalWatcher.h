// SIGINT and SIGTERM as an event of the event loop, so that the server shuts down in order
// instead of dying in the middle of an operation.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace relvano::app {

class SignalWatcher : public QObject {
    Q_OBJECT

public:
    // Blocks SIGINT and SIGTERM for this thread and the threads started after it; call first
    // thing in main(), before the application object starts any thread.
    static void blockTerminationSignals();

    // Receives the blocked signals through a signal file descriptor. Without one (the call
    // failed) the signals stay blocked and pending, and the watcher says so on standard error.
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    int m_fileDescriptor = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace relvano::app
