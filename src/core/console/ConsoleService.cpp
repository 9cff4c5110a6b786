#include "ConsoleService.h"

#include "console/Server.h"

namespace relvano::console {

ConsoleService::ConsoleService(Server& server, ConsolePublisher& publisher)
    : m_commands(server, publisher)
    , m_queue(m_commands, publisher)
    , m_socket(server.foundation(), publisher, m_queue) {}

} // namespace relvano::console
