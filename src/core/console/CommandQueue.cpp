/*
 * Keeps commands and tasks in one waiting list and runs them in turn on the caller's stack. A
 * submit made while another entry runs only adds to the list; the loop already active in
 * runWaiting() picks it up.
 */
#include "CommandQueue.h"

#include "console/ConsolePublisher.h"
#include "console/LineSink.h"

namespace relvano::console {

CommandQueue::CommandQueue(LineCommands& commands, ConsolePublisher& publisher)
    : m_commands(commands)
    , m_publisher(publisher) {}

void CommandQueue::submit(const QString& line, LineCommands::Origin origin, std::shared_ptr<LineSink> sink,
                          Finished finished) {
    // The lambda shares ownership of the sink, which therefore stays alive while the line waits,
    // even if its source has gone.
    submitTask([this, line, origin, sink = std::move(sink), finished = std::move(finished)] {
        runLine(line, origin, sink, finished);
    });
}

void CommandQueue::submitTask(std::function<void()> task) {
    m_waiting.push_back(std::move(task));
    runWaiting();
}

void CommandQueue::runWaiting() {
    if (m_running)
        return; // the command running now takes the new one when it ends
    m_running = true;
    while (!m_waiting.empty()) {
        const std::function<void()> task = std::move(m_waiting.front());
        m_waiting.pop_front();
        task();
    }
    m_running = false;
}

void CommandQueue::runLine(const QString& line, LineCommands::Origin origin, const std::shared_ptr<LineSink>& sink,
                           const Finished& finished) {
    // Standard input's lines are written by the headless console itself as they happen.
    const bool client = origin == LineCommands::Origin::Client;
    // The capture covers execute() alone. It is lifted before finished is called, so nothing that
    // callback causes is added to the client's reply.
    if (client)
        m_publisher.setCapture(sink);
    const bool ok = m_commands.execute(line, *sink, origin);
    if (client)
        m_publisher.setCapture(nullptr);
    if (finished)
        finished(ok);
}

} // namespace relvano::console
