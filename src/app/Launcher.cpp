#include "Launcher.h"

#include "AttachedWindow.h"
#include "FolderLock.h"
#include "HeadlessConsole.h"
#include "MainWindow.h"
#include "QtTranslation.h"
#include "SignalWatcher.h"
#include "StandardInputCommands.h"
#include "WindowConsole.h"
#include "WindowWiring.h"
#include "console/ConsolePublisher.h"
#include "console/ConsoleService.h"
#include "console/Server.h"
#include "devices/DeviceDatabase.h"
#include "export/ExportRun.h"
#include "foundation/Clock.h"
#include "foundation/Foundation.h"
#include "radio/CoordinatorLink.h"
#include "web/PasswordCommand.h"
#include "web/WebConsole.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <cstdio>

namespace relvano::app {

namespace {

// How long a window waits for a server that holds the folder but does not answer yet.
constexpr int AttachWaitMilliseconds = 5000;

foundation::EventPump realPump() {
    return foundation::EventPump([] { QCoreApplication::processEvents(); });
}

std::unique_ptr<radio::RadioControl> makeCoordinatorLink(foundation::Foundation& foundation) {
    return std::make_unique<radio::CoordinatorLink>(foundation);
}

bool environmentSet(const char* name) {
    return !qEnvironmentVariableIsEmpty(name);
}

// Closes the server once, whatever asks first: the window, the host, a signal or a command. The
// console socket and the web console go first, so that no command reaches a server that is
// shutting down.
class ShutDown {
public:
    ShutDown(console::Server& server, console::ConsoleService& service, web::WebConsole& web,
             std::function<void()> afterUnload)
        : m_server(server)
        , m_service(service)
        , m_web(web)
        , m_afterUnload(std::move(afterUnload)) {}

    void operator()() {
        if (m_done)
            return;
        m_done = true;
        m_service.schedule().stop();
        m_service.socket().close();
        m_web.close();
        m_server.Form_Unload();
        if (m_afterUnload)
            m_afterUnload();
        QCoreApplication::exit(0);
    }

    bool done() const { return m_done; }

private:
    console::Server& m_server;
    console::ConsoleService& m_service;
    web::WebConsole& m_web;
    std::function<void()> m_afterUnload;
    bool m_done = false;
};

// The server on its console, whatever the front-end: the publisher between them, the line
// commands and the console socket, run from Form_Load until a shut-down.
class RunningServer {
public:
    RunningServer(const CommandLine& line, console::Console& frontEnd, std::function<void()> afterUnload = {})
        : m_folder(line.folder())
        , m_publisher(frontEnd, QDir(m_folder.root()).absolutePath())
        , m_server(m_folder, m_clock, m_publisher, realPump(), makeCoordinatorLink)
        , m_service(m_server, m_publisher)
        , m_web(m_server.foundation(), m_publisher, m_service.queue())
        , m_shutDown(m_server, m_service, m_web, std::move(afterUnload)) {
        m_service.commands().setQuitHandler([this] { m_shutDown(); });
        QObject::connect(&m_server, &console::Server::closeRequested, &m_server, [this] { m_shutDown(); });
        QObject::connect(&m_signals, &SignalWatcher::terminationRequested, &m_server, [this] { m_shutDown(); });
    }

    // Start-up, then the console socket; false when the server was closed while starting up.
    bool start(const QString& hostHandle) {
        m_server.Form_Load(hostHandle);
        if (m_shutDown.done())
            return false;
        m_service.socket().listen();
        m_web.start();
        m_service.startSchedule();
        return true;
    }

    console::Server& server() { return m_server; }
    console::ConsoleService& service() { return m_service; }
    void shutDown() { m_shutDown(); }

private:
    SignalWatcher m_signals;
    foundation::SystemClock m_clock;
    foundation::AppFolder m_folder;
    console::ConsolePublisher m_publisher;
    console::Server m_server;
    console::ConsoleService m_service;
    web::WebConsole m_web;
    ShutDown m_shutDown;
};

int runWindowed(const CommandLine& line, int& argc, char** argv) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    // Without it the buttons of the Chinese boxes would read Yes and No.
    (void)installQtChineseTexts(application);
    MainWindow window;
    WindowConsole console(window);
    RunningServer running(line, console, [&window] {
        window.trayIcon()->hide();
        window.hide();
    });
    connectWindow(window, running.server());
    QObject::connect(&window, &MainWindow::closing, &running.server(), [&running] { running.shutDown(); });
    if (!running.start(line.hostHandle))
        return 0; // closed while starting up
    window.show();
    return application.exec();
}

int runHeadless(const CommandLine& line, int& argc, char** argv) {
    QCoreApplication application(argc, argv);
    HeadlessConsole console;
    RunningServer running(line, console);
    StandardInputCommands input(running.service().queue(), console.sink());
    if (!running.start(line.hostHandle))
        return 0;
    input.listen(0);
    return application.exec();
}

void printInUse(const QString& folder, std::optional<qint64> holder) {
    const QString by = holder ? u"process " + QString::number(*holder) : QStringLiteral("another process");
    std::fprintf(stderr, "relvano: %s is in use by %s\n", qPrintable(folder), qPrintable(by));
}

// The window attached to the server that holds the folder, while that server answers on its
// console socket; one still starting up is waited for a few seconds.
int runAttached(const QString& folder, std::optional<qint64> holder, int& argc, char** argv) {
    QApplication application(argc, argv);
    (void)installQtChineseTexts(application);
    if (!AttachedWindow::serverAnswers(folder, AttachWaitMilliseconds)) {
        printInUse(folder, holder);
        return 1;
    }
    MainWindow window;
    WindowConsole console(window);
    AttachedWindow attached(window, console, folder);
    // Closing the window ends this process only: the server runs on.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::closing, &application, [] { QCoreApplication::quit(); });
    SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &application,
                     [] { QCoreApplication::quit(); });
    attached.start();
    window.show();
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
    const QString folder = QDir(line.folder().root()).absolutePath();
    FolderLock::Outcome locked = lock.acquire(folder);
    if (!locked.locked && !locked.error.isEmpty()) {
        // A folder this user may not write (a desktop user beside the service): a server that holds
        // it is still found by its lock.
        if (const std::optional<qint64> holder = FolderLock::holder(folder)) {
            locked.error.clear();
            locked.holder = *holder > 0 ? holder : std::nullopt;
        }
    }
    if (!locked.locked && locked.error.isEmpty()) {
        // With a display, the window opens on the server that runs there (the service, most often).
        if (!line.headless && hasDisplay())
            return runAttached(folder, locked.holder, argc, argv);
        printInUse(folder, locked.holder);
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
    foundation::Foundation foundation(line.folder(), clock, console, realPump());
    // The export's failures belong in the error log like those of a running server.
    (void)foundation.log.MakeLogFolder();
    return exports::ExportRun(foundation, &console).Create_TXT() ? 0 : 1;
}

int initDeviceDatabase(const CommandLine& line, int& argc, char** argv) {
    QCoreApplication application(argc, argv);
    const foundation::AppFolder folder = line.folder();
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

int setWebPassword(const CommandLine& line, int& argc, char** argv) {
    QCoreApplication application(argc, argv);
    return web::setPassword(line.folder(), stdin, stdout, stderr);
}

} // namespace relvano::app
