// The window attached to a server that runs on the same folder (the service, most often): its
// panes fed by the server's console socket, its buttons sent there as line commands. Closing it
// ends the window's own process and leaves the server running; when the server goes away the
// window says so, greys its buttons and connects again by itself once the server is back.
#pragma once

#include "console/ConsoleFeed.h"
#include "console/MessageLineReader.h"

#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

namespace relvano::app {

class MainWindow;
class WindowConsole;

class AttachedWindow : public QObject {
public:
    // How often a lost connection is tried again.
    static constexpr int RetryMilliseconds = 1000;

    // The window and its console must outlive this object. folder: the application folder.
    AttachedWindow(MainWindow& window, WindowConsole& console, QString folder, QObject* parent = nullptr);
    ~AttachedWindow() override;

    // Connects, and again whenever the connection is lost.
    void start();
    // Whether the server's state has come over a connection that is still open.
    bool attached() const { return m_socket.state() == QLocalSocket::ConnectedState && m_feed.ready(); }

    // Whether a server answers on the folder's console socket within the time.
    static bool serverAnswers(const QString& folder, int milliseconds);

    // The status bar's texts: attached to the folder's server, or waiting for it.
    static QString attachedText(const QString& folder);
    static QString lostText(const QString& folder);

private:
    void connectNow();
    void connected();
    void lost();
    void readMessages();
    void send(const QString& line);
    void generate();
    void download(const QStringList& pdaNodeTexts, const QList<int>& tables);
    void broadcast(const QList<int>& tables);
    void resend(const QStringList& rowLabels);
    void update(const QStringList& pdaNodeTexts);

    MainWindow& m_window;
    WindowConsole& m_console;
    QString m_folder;
    console::ConsoleFeed m_feed;
    console::MessageLineReader m_reader;
    QLocalSocket m_socket;
    QTimer m_retry;
    double m_nextId = 1;
};

} // namespace relvano::app
