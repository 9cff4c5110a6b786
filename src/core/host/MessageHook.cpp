/*
 * Turns window messages from the host into calls on the request handler. Hook binds the window and
 * connects its messageReceived signal to WindowProc, which handles a message, passes it on, or
 * both; UnHook cuts that connection before it closes the window.
 */
#include "MessageHook.h"

#include "foundation/Reporter.h"

#include <limits>

namespace relvano::host {

namespace {

// lParam values the host's own window traffic uses; they are no delivery requests.
constexpr qint32 IgnoredParameterLow = 998;
constexpr qint32 IgnoredParameterHigh = 999;

} // namespace

MessageHook::MessageHook(WindowMessages& window, const foundation::Reporter& reporter, HostRequestHandler& handler)
    : m_window(window)
    , m_reporter(reporter)
    , m_handler(handler) {}

MessageHook::~MessageHook() {
    // The connected lambda holds this, but the connection belongs to the window, so it would
    // outlast the hook and a later message would reach a destroyed object.
    QObject::disconnect(m_connection);
}

bool MessageHook::Hook(qint32 hwnd) {
    if (const std::optional<HostFailure> failure = m_window.bind(hwnd)) {
        m_reporter.ReportError(u"mdl_Message.Hook", failure->number, failure->description, foundation::ReportBoxAndLog);
        return false;
    }
    // Hooking again replaces the old connection; otherwise one message would run WindowProc twice,
    // once with the older handle.
    QObject::disconnect(m_connection);
    m_connection = QObject::connect(&m_window, &WindowMessages::messageReceived, &m_window,
                                    [this, hwnd](quint32 message, quint32 wParam, quint32 lParam) {
                                        // lParam travels as 32 unsigned bits; the window sees it signed.
                                        WindowProc(hwnd, message, wParam, static_cast<qint32>(lParam));
                                    });
    return true;
}

void MessageHook::UnHook() {
    QObject::disconnect(m_connection);
    m_window.close();
}

qint32 MessageHook::WindowProc(qint32 hwnd, quint32 uMsg, quint32 wParam, qint32 lParam) {
    if (uMsg == HostMessage) {
        // 998 and 999 skip only the request; the message still goes to the previous procedure.
        if (lParam != IgnoredParameterLow && lParam != IgnoredParameterHigh) {
            // Checked before the cast to qint16, which would turn 65537 into PDA number 1.
            if (lParam < std::numeric_limits<qint16>::min() || lParam > std::numeric_limits<qint16>::max()) {
                m_reporter.ReportError(
                    u"mdl_Message.WindowProc", FailureOverflow,
                    QString(u"Overflow: lParam " + QString::number(lParam) + u" does not fit the PDA number"),
                    foundation::ReportLogOnly);
                return 0;
            }
            m_handler.CD_PDA_TXT_REQ(static_cast<qint16>(lParam), 0);
        }
    } else if (uMsg == CloseMessage) {
        // The window no longer exists afterwards: nothing is passed on.
        m_handler.closeServer();
        return 0;
    }
    return m_previous ? m_previous(hwnd, uMsg, wParam, lParam) : 0;
}

} // namespace relvano::host
