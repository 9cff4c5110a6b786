// The operator's actions of the headless console: line commands on standard input, run on the
// same server the window's buttons drive.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class QSocketNotifier;

namespace relvano::console {
class Server;
}

namespace relvano::app {

class HeadlessConsole;

class HeadlessCommands : public QObject {
    Q_OBJECT

public:
    // The console and the server must outlive this object.
    HeadlessCommands(HeadlessConsole& console, console::Server& server, QObject* parent = nullptr);

    // Reads commands from the file descriptor as lines arrive. A descriptor that is not open, or
    // whose input ends, gives no (more) commands; the server keeps running.
    void listen(int fileDescriptor = 0);

    // Runs one command line:
    //   generate                  the export run (no question)
    //   download PDAS TABLES      PDA numbers and table box indexes 0..7, comma-separated
    //   broadcast TABLES          table box indexes 0..7, comma-separated
    //   devices                   the device list on standard output, each device's line ending in
    //                             its last heard time, uploads and replies
    //   downloads                 the line of every download cell on standard output
    //   resend [PDAS]             the failed tables of those PDAs (of every row when none) again
    //   quit                      close the server
    // An empty line does nothing. Unknown or malformed commands are said on the error stream,
    // nothing is sent, and the result is false.
    bool execute(const QString& line);

    // A comma-separated list of decimal numbers; nothing for an empty list or a bad entry.
    static std::optional<QList<int>> parseNumberList(const QString& text);

Q_SIGNALS:
    void quitRequested();

private:
    void readAvailable();
    bool download(const QString& pdaList, const QString& tableList);
    bool broadcast(const QString& tableList);
    std::optional<QList<int>> parseTables(const QString& command, const QString& text);
    void printDevices();
    void printDownloads();
    bool resend(const QStringList& arguments);
    void stopListening();

    HeadlessConsole& m_console;
    console::Server& m_server;
    QSocketNotifier* m_notifier = nullptr;
    int m_fileDescriptor = -1;
    QByteArray m_pending;
};

} // namespace relvano::app
