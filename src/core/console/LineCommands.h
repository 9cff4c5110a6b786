// The operator's line commands, one interpreter for every front-end: the headless console's
// standard input, the local console socket and the web console run the same code and get the same
// lines. They drive the same server the window's buttons drive.
#pragma once

#include "console/MenuUpdater.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace relvano::console {

class ConsolePublisher;
class LineSink;
class Server;

class LineCommands {
public:
    // Where a command comes from: quit is taken from the server's standard input only.
    enum class Origin { StandardInput, Client };

    // One command as --help lists it: its form and what it does.
    struct Help {
        QString form;
        QString description;
    };
    // Every command, in the order --help lists them.
    static QList<Help> help();

    // The server and the publisher (for the device list and the PDA tree as shown) must outlive it.
    LineCommands(Server& server, const ConsolePublisher& shown);

    // What quit does (closing the server as the close box does).
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    // Runs one command line, its lines to the sink:
    //   generate                  the export run (no question)
    //   download PDAS TABLES      PDA numbers and table box indexes 0..7, comma-separated
    //   broadcast TABLES          table box indexes 0..7, comma-separated
    //   devices                   the device list, each device's line ending in its last heard
    //                             time, uploads and replies
    //   downloads                 the line of every download cell
    //   resend [PDAS]             the failed tables of those PDAs (of every row when none) again
    //   update [PDAS]             the table boxes whose data file differs from what each of those
    //                             PDAs (every PDA of the tree when none) last received whole
    //   quit                      close the server (standard input only)
    // An empty line does nothing. Unknown, refused or malformed commands are said on the error
    // stream, nothing is sent, and the result is false; so is a failed export.
    bool execute(const QString& line, LineSink& sink, Origin origin);

    // A comma-separated list of decimal numbers; nothing for an empty list or a bad entry.
    static std::optional<QList<int>> parseNumberList(const QString& text);

    // update of every PDA of the tree, in tree order, its lines to the sink (a node that is no
    // number is said on the error stream and skipped); the counts it made.
    MenuUpdater::Counts updateAll(LineSink& sink);

private:
    bool download(const QString& pdaList, const QString& tableList, LineSink& sink);
    bool broadcast(const QString& tableList, LineSink& sink);
    std::optional<QList<int>> parseTables(const QString& command, const QString& text, LineSink& sink);
    void printDevices(LineSink& sink);
    void printDownloads(LineSink& sink);
    bool resend(const QStringList& arguments, LineSink& sink);
    bool update(const QStringList& arguments, LineSink& sink);
    MenuUpdater::Counts updatePdas(const QList<qint16>& pdaNumbers, LineSink& sink);
    // The PDA numbers of the console's tree, each once, in tree order; a node that is no PDA number
    // goes to notANumber when it is given.
    QList<qint16> treePdaNumbers(const std::function<void(const QString& nodeText)>& notANumber = {}) const;

    Server& m_server;
    const ConsolePublisher& m_shown;
    std::function<void()> m_quit;
};

} // namespace relvano::console
