#include "CommandQueue.h"

#include "console/ConsolePublisher.h"
#include "console/LineSink.h"

namespace relvano::console {

CommandQueue::CommandQueue(LineCommands& commands, ConsolePublisher& publisher)
    : m_commands(commands)
    , m_publisher(publisher) {}

void CommandQueue::submit(const QString& line, LineCommands::Origin origin, std::shared_ptr<LineSink> sink,
                          Finished finished) {
    m_waiting.push_back(Job{line, origin, std::move(sink), std::move(finished), {}});
    runWaiting();
}

void CommandQueue::submitTask(std::function<void()> task) {
    m_waiting.push_back(Job{QString(), LineCommands::Origin::StandardInput, nullptr, {}, std::move(task)});
    runWaiting();
}

void CommandQueue::runWaiting() {
    if (m_running)
        return; // the command running now takes the new one when it ends
    m_running = true;
    while (!m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (job.task) {
            job.task();
            continue;
        }
        // Standard input's lines are written by the headless console itself as they happen.
        const bool client = job.origin == LineCommands::Origin::Client;
        if (client)
            m_publisher.setCapture(job.sink);
        const bool ok = m_commands.execute(job.line, *job.sink, job.origin);
        if (client)
            m_publisher.setCapture(nullptr);
        if (job.finished)
            job.finished(ok);
    }
    m_running = false;
}

} // namespace relvano::console
