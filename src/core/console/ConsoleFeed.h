// Feeds a console from the messages of a running server's console, as a window attached to that
// server gets them: the same calls the server makes on its own console, so that the window's panes
// take their data from one model whether it is fed in the same process or over the socket.
#pragma once

#include "console/Console.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace relvano::console {

class ConsoleFeed {
public:
    // A box the server showed: the feed's owner shows it as a notice (the server answered it).
    using PromptHandler = std::function<void(const QString& title, const QString& text, foundation::MessageIcon icon)>;

    // The console must outlive the feed.
    explicit ConsoleFeed(Console& console);

    void setPromptHandler(PromptHandler handler) { m_prompt = std::move(handler); }

    // One message of the server; unknown types and broken messages are passed over. A hello starts
    // afresh (a reconnection): the activity list is cleared, the state follows.
    void receive(const QByteArray& message);

    // Whether the server's state has come since the last hello.
    bool ready() const { return m_ready; }

private:
    void showPdas(const QList<qint32>& numbers);

    Console& m_console;
    PromptHandler m_prompt;
    bool m_ready = false;
    QList<qint32> m_pdas; // the PDA tree as shown, for appending what joined late
};

} // namespace relvano::console
