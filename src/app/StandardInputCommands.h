// The headless console's line commands as they arrive on standard input, one a line, handed to
// the server's command queue; their lines go to standard output and error.
#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

class QSocketNotifier;

namespace relvano::console {
class CommandQueue;
class LineSink;
} // namespace relvano::console

namespace relvano::app {

class StandardInputCommands : public QObject {
public:
    // The queue must outlive this object; the sink gets the commands' lines.
    StandardInputCommands(console::CommandQueue& queue, std::shared_ptr<console::LineSink> sink,
                          QObject* parent = nullptr);

    // Reads commands from the file descriptor as lines arrive. A descriptor that is not open, or
    // whose input ends, gives no (more) commands; the server keeps running.
    void listen(int fileDescriptor = 0);

private:
    void readAvailable();
    void stopListening();

    console::CommandQueue& m_queue;
    std::shared_ptr<console::LineSink> m_sink;
    QSocketNotifier* m_notifier = nullptr;
    int m_fileDescriptor = -1;
    QByteArray m_pending;
};

} // namespace relvano::app
