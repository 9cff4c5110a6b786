// The window hook of mode "MSG": Hook makes the server's window reachable for the host's messages,
// WindowProc sees each of them before the server's normal handling, UnHook ends that.
#pragma once

#include "HostInterfaces.h"
#include "WindowMessages.h"

#include <QMetaObject>
#include <functional>

namespace relvano::foundation {
class Reporter;
}

namespace relvano::host {

class MessageHook {
public:
    // The server's normal handling of a window message, which WindowProc passes each message on to.
    using WindowProcedure = std::function<qint32(qint32 hwnd, quint32 message, quint32 wParam, qint32 lParam)>;

    MessageHook(WindowMessages& window, const foundation::Reporter& reporter, HostRequestHandler& handler);
    ~MessageHook();
    MessageHook(const MessageHook&) = delete;
    MessageHook& operator=(const MessageHook&) = delete;

    // Binds the window's socket for the handle; every message that reaches it goes to WindowProc.
    // A failure is reported in mode 0 under "mdl_Message.Hook" and gives false.
    bool Hook(qint32 hwnd);
    // Unbinds the window's socket; nothing happens when it is not bound.
    void UnHook();

    // Message 1280: lParam 998 and 999 are ignored; any other lParam is a delivery request for that
    // PDA number with serial number 0. An lParam outside the 16-bit range is reported in mode 1
    // under "mdl_Message.WindowProc", not passed on, and gives 0. Message 16 closes the server and
    // is not passed on (0). Every other message, and 1280 after its handling, is passed on to the
    // previous procedure, whose result is returned.
    qint32 WindowProc(qint32 hwnd, quint32 uMsg, quint32 wParam, qint32 lParam);

    // The default previous procedure handles nothing and returns 0.
    void setPreviousProcedure(WindowProcedure procedure) { m_previous = std::move(procedure); }

private:
    WindowMessages& m_window;
    const foundation::Reporter& m_reporter;
    HostRequestHandler& m_handler;
    WindowProcedure m_previous;
    QMetaObject::Connection m_connection;
};

} // namespace relvano::host
