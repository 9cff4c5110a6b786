// Runs the line commands of every source (standard input, every client of the console) one at a
// time, in the order they arrive. A command may let waiting events through (an export run does),
// and a command that arrives meanwhile waits for the one running to end.
#pragma once

#include "console/LineCommands.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>

namespace relvano::console {

class ConsolePublisher;
class LineSink;

class CommandQueue {
public:
    // Told when the command has run, with its result.
    using Finished = std::function<void(bool ok)>;

    // The commands and the publisher must outlive the queue.
    CommandQueue(LineCommands& commands, ConsolePublisher& publisher);

    // Runs the line now, or after those before it. Its lines go to the sink; a client's command
    // also gets the lines the headless console writes for what it causes (download cells, the
    // export's tables, boxes).
    void submit(const QString& line, LineCommands::Origin origin, std::shared_ptr<LineSink> sink,
                Finished finished = {});

    // Runs the task now, or after the commands before it, in their turn like a command; what it
    // causes reaches no client's reply.
    void submitTask(std::function<void()> task);

    // Whether a command is running now.
    bool busy() const { return m_running; }

private:
    void runWaiting();
    void runLine(const QString& line, LineCommands::Origin origin, const std::shared_ptr<LineSink>& sink,
                 const Finished& finished);

    LineCommands& m_commands;
    ConsolePublisher& m_publisher;
    std::deque<std::function<void()>> m_waiting; // a line waits as a task that runs it
    bool m_running = false;
};

} // namespace relvano::console
