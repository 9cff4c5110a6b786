/*
 * Carries out the two setup commands from start to end and turns their outcome into printed lines
 * and an exit status. initAppDir() finds a template, copies it, adds the device database if the
 * settings ask for one, and only then reports, so that a failure still lists what was made before
 * it. checkSetup() gathers items from several checks into one list, prints them and counts the
 * problems. Both write through say().
 */
#include "SetupCommands.h"

#include "AppFolderTemplate.h"
#include "FolderLock.h"
#include "console/SetupCheck.h"
#include "devices/DeviceDatabase.h"
#include "foundation/AppFolder.h"
#include "foundation/Profile.h"
#include "foundation/Settings.h"
#include "web/WebSetupItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cstdio>

namespace relvano::app {

namespace {

void say(FILE* stream, const QString& text) {
    // Flushed line by line, so that output and error lines keep their order when both streams go
    // to the same terminal or log.
    std::fputs(qPrintable(text + u'\n'), stream);
    std::fflush(stream);
}

} // namespace

int initAppDir(const CommandLine& line, int& argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Made absolute, so that the paths printed below, and the command suggested at the end, hold
    // from whatever directory they are used.
    const QString folder = QDir(line.newAppDir).absolutePath();
    QStringList searched;
    const std::optional<QString> templateFolder =
        findAppFolderTemplate(QCoreApplication::applicationDirPath(), searched);
    if (!templateFolder) {
        say(stderr,
            u"relvano: no template application folder (looked in " + searched.join(u", ") + u"); reinstall relvano");
        return 1;
    }
    say(stdout, u"relvano: template " + *templateFolder);
    AppFolderCopy copy = copyAppFolderTemplate(*templateFolder, folder);
    if (copy.error.isEmpty()) {
        // The settings of the folder, new or kept, say whether the devices are kept in PDA.db.
        const foundation::AppFolder appFolder(folder);
        const QString mode =
            foundation::readProfileString(appFolder.path(foundation::MainSetFile), u"DeviceSave", u"Mode");
        const QString database = appFolder.path(devices::DeviceDatabaseFile);
        // A database that is already there is left alone, so the command can be repeated on a
        // folder in use. The mode is compared exactly: "mdb" in lower case creates nothing.
        if (mode == u"MDB" && !QFileInfo::exists(database)) {
            QString error;
            if (devices::createDeviceDatabase(database, error))
                copy.made.append(database);
            else
                copy.error = u"cannot create the device database " + database + u": " + error;
        }
    }
    // Printed before the error is looked at: after a copy that stopped halfway the operator still
    // sees which paths now exist.
    for (const QString& path : std::as_const(copy.made))
        say(stdout, u"relvano: made " + path);
    for (const QString& path : std::as_const(copy.kept))
        say(stdout, u"relvano: kept " + path + u" (already there)");
    if (!copy.error.isEmpty()) {
        say(stderr, u"relvano: " + copy.error);
        return 1;
    }
    say(stdout, u"relvano: application folder " + folder + u" ready: " + QString::number(copy.made.size()) +
                    u" made, " + QString::number(copy.kept.size()) +
                    u" kept; next set MainSet.ini and DBSet.ini, then run relvano --app-dir " + folder +
                    u" --check-setup");
    return 0;
}

console::SetupItem chineseFontItem() {
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (!families.isEmpty())
        return {QStringLiteral("Chinese font"), {}};
    return {QStringLiteral("Chinese font"),
            QStringLiteral("none installed: the window would show boxes for Chinese; install fonts-wqy-microhei "
                           "(or another CJK font)")};
}

int checkSetup(const CommandLine& line, int& argc, char** argv) {
    // The font check needs the GUI library, never a display: the check shows no window. What Qt
    // says on the way (no XDG_RUNTIME_DIR for a service user, a driver's warning) would only blur
    // the lines; every failure that matters is an item of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object, as the platform setting is, because the
    // QGuiApplication loads its platform plugin while it is constructed and Qt may already write
    // messages then.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QGuiApplication application(argc, argv);
    const foundation::AppFolder folder = line.folder();
    // A server on the folder holds the host port and the serial port itself.
    const std::optional<qint64> server = FolderLock::holder(folder.root());
    const console::SetupCheck check(folder, server);
    console::SetupItems items = check.run();
    QString webNote;
    // Without the folder only the items of check.run() are reported. The font check sits in here
    // too, and the database connection is tried only when the command line asks for it.
    if (QFileInfo(folder.root()).isDir()) {
        const web::WebSetupCheck web = web::checkWebConsole(folder);
        items.append(web.item);
        webNote = web.note;
        items.append(chineseFontItem());
        if (line.connect)
            items.append(check.connectToRestaurantDatabase());
    }

    qsizetype problems = 0;
    for (const console::SetupItem& item : std::as_const(items)) {
        say(stdout, item.line());
        problems += item.ok() ? 0 : 1;
    }
    QString where = u"relvano: " + folder.root() + u" checked as user " + console::SetupCheck::userName();
    // A holder with a number of zero or less still counts as a running server; only its process
    // number is left out of the text.
    if (server && *server > 0)
        where += u" while the server runs (process " + QString::number(*server) + u')';
    else if (server)
        where += u" while a server runs";
    // The note is information, not an item: it does not raise the problem count or change the exit
    // status.
    if (!webNote.isEmpty())
        say(stderr, webNote);
    if (problems == 0)
        say(stderr, where + u": nothing wrong");
    else
        say(stderr, where + u": " + QString::number(problems) + (problems == 1 ? u" problem" : u" problems"));
    // The count itself is not returned: a process status keeps eight bits, so 256 problems would
    // read as success.
    return problems == 0 ? 0 : 1;
}

} // namespace relvano::app
