// What a running server offers its operators besides its own window: the line commands, the queue
// that runs them one at a time whatever their source, and the local console socket.
#pragma once

#include "console/CommandQueue.h"
#include "console/ConsoleSocket.h"
#include "console/LineCommands.h"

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

private:
    LineCommands m_commands;
    CommandQueue m_queue;
    ConsoleSocket m_socket;
};

} // namespace relvano::console
