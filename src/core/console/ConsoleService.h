// What a running server offers its operators besides its own window: the line commands, the queue
// that runs them one at a time whatever their source, the local console socket, and the menu
// published on a schedule.
#pragma once

#include "console/CommandQueue.h"
#include "console/ConsoleSocket.h"
#include "console/LineCommands.h"
#include "console/PublishSchedule.h"

namespace relvano::console {

class ConsolePublisher;
class Server;

class ConsoleService {
public:
    // The server and the publisher (the server's console) must outlive it.
    ConsoleService(Server& server, ConsolePublisher& publisher);

    LineCommands& commands() { return m_commands; }
    CommandQueue& queue() { return m_queue; }
    ConsoleSocket& socket() { return m_socket; }
    PublishSchedule& schedule() { return m_schedule; }

    // Reads [Schedule] Publish and starts the schedule when it names a time (after start-up).
    void startSchedule();
    // The scheduled publish, in the queue's order: an event line, the export run and its event
    // line; then, when every table was written, update of every PDA of the tree and its event line.
    // A failed export sends nothing and writes an error line besides. True when the export worked.
    bool publishMenu();

private:
    Server& m_server;
    LineCommands m_commands;
    CommandQueue m_queue;
    ConsoleSocket m_socket;
    PublishSchedule m_schedule;
};

} // namespace relvano::console
