#include "Launcher.h"

#include "FolderLock.h"
#include "HeadlessCommands.h"
#include "HeadlessConsole.h"
#include "MainWindow.h"
#include "QtTranslation.h"
#include "SignalWatcher.h"
#include "WindowConsole.h"
#include "WindowWiring.h"
#include "console/Server.h"
#include "devices/DeviceDatabase.h"
#include "export/ExportRun.h"
#include "foundation/Clock.h"
#include "foundation/Foundation.h"
#include "radio/CoordinatorLink.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <cstdio>

namespace relvano::app {

namespace {

foundation::AppFolder appFolder(const CommandLine& line) {
    return line.appDir.isEmpty() ? foundation::AppFolder::ofExecutable() : foundation::AppFolder(line.appDir);
}

foundation::EventPump realPump() {
    return foundation::EventPump([] { QCoreApplication::processEvents(); });
}

std::unique_ptr<radio::RadioControl> makeCoordinatorLink(foundation::Foundation& foundation) {
    return std::make_unique<radio::CoordinatorLink>(foundation);
}

bool environmentSet(const char* name) {
    return !qEnvironmentVariableIsEmpty(name);
}

// Closes the server once, whatever asks first: the window, the host, a signal or a command.
class ShutDown {
public:
    ShutDown(console::Server& server, std::function<void()> afterUnload)
        : m_server(server)
        , m_afterUnload(std::move(afterUnload)) {}

    void operator()() {
        if (m_done)
            return;
        m_done = true;
        m_server.Form_Unload();
        if (m_afterUnload)
            m_afterUnload();
        QCoreApplication::exit(0);
    }

    bool done() const { return m_done; }

private:
    console::Server& m_server;
    std::function<void()> m_afterUnload;
    bool m_done = false;
};

int runWindowed(const CommandLine& line, int& argc, char** argv) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    // Without it the buttons of the Chinese boxes would read Yes and No.
    (void)installQtChineseTexts(application);
    SignalWatcher signalWatcher;
    MainWindow window;
    WindowConsole console(window);
    foundation::SystemClock clock;
    console::Server server(appFolder(line), clock, console, realPump(), makeCoordinatorLink);
    connectWindow(window, server);

    ShutDown shutDown(server, [&window] {
        window.trayIcon()->hide();
        window.hide();
    });
    QObject::connect(&window, &MainWindow::closing, &server, [&shutDown] { shutDown(); });
    QObject::connect(&server, &console::Server::closeRequested, &server, [&shutDown] { shutDown(); });
    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &server, [&shutDown] { shutDown(); });

    server.Form_Load(line.hostHandle);
    if (shutDown.done())
        return 0; // closed while starting up
    window.show();
    return application.exec();
}

int runHeadless(const CommandLine& line, int& argc, char** argv) {
    QCoreApplication application(argc, argv);
    SignalWatcher signalWatcher;
    HeadlessConsole console;
    foundation::SystemClock clock;
    console::Server server(appFolder(line), clock, console, realPump(), makeCoordinatorLink);
    HeadlessCommands commands(console, server);

    ShutDown shutDown(server, {});
    QObject::connect(&commands, &HeadlessCommands::quitRequested, &server, [&shutDown] { shutDown(); });
    QObject::connect(&server, &console::Server::closeRequested, &server, [&shutDown] { shutDown(); });
    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &server, [&shutDown] { shutDown(); });

    server.Form_Load(line.hostHandle);
    if (shutDown.done())
        return 0;
    commands.listen(0);
    return application.exec();
}

} // namespace

// A display to open a window on, or a platform that needs none (offscreen, minimal: the tests').
// QT_QPA_PLATFORM=xcb without a display would make Qt abort the process.
bool hasDisplay() {
    if (environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY"))
        return true;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.startsWith("offscreen") || platform.startsWith("minimal");
}

int runServer(const CommandLine& line, int& argc, char** argv) {
    // A reader of standard output that goes away (a closed pipe, a restarted journal) must not end
    // the server; the lost lines are simply not written.
    std::signal(SIGPIPE, SIG_IGN);
    // Started in the background of a terminal, reading the commands must not stop the process:
    // the read fails instead, and the headless console takes that as the end of its input.
    std::signal(SIGTTIN, SIG_IGN);

    // A second server on the same folder would answer the same PDAs and write the same files.
    FolderLock lock;
    const QString folder = QDir(appFolder(line).root()).absolutePath();
    const FolderLock::Outcome locked = lock.acquire(folder);
    if (!locked.locked && locked.error.isEmpty()) {
        const QString holder =
            locked.holder ? u"process " + QString::number(*locked.holder) : QStringLiteral("another process");
        std::fprintf(stderr, "relvano: %s is in use by %s\n", qPrintable(folder), qPrintable(holder));
        return 1;
    }
    if (!locked.locked)
        std::fprintf(stderr, "relvano: cannot lock %s (%s): running without the one-server check\n", qPrintable(folder),
                     qPrintable(locked.error));

    if (line.headless)
        return runHeadless(line, argc, argv);
    if (!hasDisplay()) {
        std::fputs("relvano: no display (DISPLAY and WAYLAND_DISPLAY are unset): running headless\n", stderr);
        return runHeadless(line, argc, argv);
    }
    return runWindowed(line, argc, argv);
}

int runExport(const CommandLine& line, int& argc, char** argv) {
    QCoreApplication application(argc, argv);
    HeadlessConsole console;
    foundation::SystemClock clock;
    foundation::Foundation foundation(appFolder(line), clock, console, realPump());
    // The export's failures belong in the error log like those of a running server.
    (void)foundation.log.MakeLogFolder();
    return exports::ExportRun(foundation, &console).Create_TXT() ? 0 : 1;
}

int initDeviceDatabase(const CommandLine& line, int& argc, char** argv) {
    QCoreApplication application(argc, argv);
    const foundation::AppFolder folder = appFolder(line);
    const QString path = folder.path(devices::DeviceDatabaseFile);
    QString error;
    if (!devices::createDeviceDatabase(path, error)) {
        std::fprintf(stderr, "relvano: cannot create the device database %s: %s\n", qPrintable(path),
                     qPrintable(error));
        return 1;
    }
    std::fprintf(stdout, "relvano: device database ready: %s\n", qPrintable(path));
    return 0;
}

} // namespace relvano::app
