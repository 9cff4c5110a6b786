// Passes the host's requests on to the server until a close request has been passed on: the
// server's window is gone from then on, even if its shut-down runs a moment later, so no request
// that follows the close request is served.
#pragma once

#include "HostInterfaces.h"

namespace relvano::host {

class RequestGate : public HostRequestHandler {
public:
    explicit RequestGate(HostRequestHandler& server)
        : m_server(server) {}

    void CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber) override {
        if (!m_closed)
            m_server.CD_PDA_TXT_REQ(pdaNumber, serialNumber);
    }
    void closeServer() override {
        if (m_closed)
            return;
        m_closed = true;
        m_server.closeServer();
    }

    bool isClosed() const { return m_closed; }
    // A channel set up afresh serves requests again.
    void reopen() { m_closed = false; }

private:
    HostRequestHandler& m_server;
    bool m_closed = false;
};

} // namespace relvano::host
