// relvano --command: one line command sent to the running server of a folder through its console
// socket, its reply's lines written out.
#include "Launcher.h"
#include "console/ConsoleMessages.h"
#include "console/ConsoleSocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <cstdio>

namespace relvano::app {

int runCommand(const CommandLine& line, int& argc, char** argv) {
    QCoreApplication application(argc, argv);
    const foundation::AppFolder folder = line.folder();
    const QByteArray root = QDir(folder.root()).absolutePath().toLocal8Bit();
    QLocalSocket socket;
    socket.connectToServer(console::ConsoleSocket::path(folder));
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "relvano: no server runs on %s\n", root.constData());
        return 2;
    }
    constexpr double Id = 1;
    socket.write(console::message::command(Id, line.command) + '\n');
    // The hello, the state and whatever else the server publishes meanwhile pass by: only the
    // command's reply counts. An export may take minutes, so there is no time limit.
    QByteArray pending;
    while (socket.waitForReadyRead(-1) || socket.bytesAvailable() > 0) {
        pending += socket.readAll();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const std::optional<console::CommandReply> reply = console::readReply(pending.left(end));
            pending.remove(0, end + 1);
            if (!reply || reply->id != Id)
                continue;
            for (const QString& text : reply->out)
                std::fprintf(stdout, "%s\n", text.toUtf8().constData());
            for (const QString& text : reply->err)
                std::fprintf(stderr, "%s\n", text.toUtf8().constData());
            return reply->ok ? 0 : 1;
        }
    }
    std::fprintf(stderr, "relvano: the server on %s closed the connection before it answered\n", root.constData());
    return 2;
}

} // namespace relvano::app
