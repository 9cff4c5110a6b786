/*
 * Turns one typed line into calls on the server and writes the answer back as lines. execute picks
 * a command by its first word and the number of words, then hands the rest to a handler. Handlers
 * read and check their whole number lists before they send, so a refused list leaves the server as
 * it was. What is sent goes through the server's download console, resend or menu update, while
 * the PDA tree and the device rows come from the publisher. Both good and bad news go to the sink
 * the caller passed in, and the bool result says whether the command was carried out.
 */
#include "LineCommands.h"

#include "console/ConsolePublisher.h"
#include "console/DownloadConsole.h"
#include "console/LineConsole.h"
#include "console/LineSink.h"
#include "console/Server.h"

#include <algorithm>

namespace relvano::console {

namespace {

// Each line goes through the headless console's rule: line breaks inside it show as " / ".
void out(LineSink& sink, const QString& line) {
    sink.writeOut(LineConsole::flattenLines(line));
}

void err(LineSink& sink, const QString& line) {
    sink.writeError(LineConsole::flattenLines(line));
}

// Whether a number fits SendFile's 16-bit PDA numbers.
bool fitsPdaNumber(int number) {
    // Test this before narrowing an int to qint16, as the cast itself reports nothing when the
    // number does not fit.
    return number >= -32768 && number <= 32767;
}

} // namespace

QList<LineCommands::Help> LineCommands::help() {
    // These forms also make up the list in execute's answer to an unknown command. A new command
    // needs an entry here and a branch there.
    return {
        {QStringLiteral("generate"), QStringLiteral("the export run (no question)")},
        {QStringLiteral("download PDAS TABLES"),
         QStringLiteral("send table boxes 0-7 to PDAs, each a comma-separated list")},
        {QStringLiteral("broadcast TABLES"), QStringLiteral("send table boxes 0-7 to every node")},
        {QStringLiteral("devices"), QStringLiteral("print the device list with last heard, uploads and replies")},
        {QStringLiteral("downloads"), QStringLiteral("print every cell of the download grid")},
        {QStringLiteral("resend [PDAS]"), QStringLiteral("send the failed tables of those PDAs (all when none) again")},
        {QStringLiteral("update [PDAS]"),
         QStringLiteral("send those PDAs (all when none) only the tables that changed since they received them")},
        {QStringLiteral("quit"), QStringLiteral("close the server (standard input only)")},
    };
}

LineCommands::LineCommands(Server& server, const ConsolePublisher& shown)
    : m_server(server)
    , m_shown(shown) {}

std::optional<QList<int>> LineCommands::parseNumberList(const QString& text) {
    QList<int> numbers;
    // Empty parts are kept by this split, so "1,,2", "1," and an empty text each yield an empty
    // entry, which the check below refuses. One bad entry refuses the whole list. Order and
    // duplicates stay: "3,1,3" gives 3, 1, 3.
    for (const QString& entry : text.split(u',')) {
        const QString digits = entry.trimmed();
        // A sign and ASCII digits only: toInt alone stops at a NUL, and would read "7", a NUL and
        // anything after it as 7.
        const qsizetype first = digits.startsWith(u'+') || digits.startsWith(u'-') ? 1 : 0;
        // The size test has to stand beside all_of, which is true for an empty range: a lone "+"
        // has first 1 and size 1, and would pass the digit test. For "-5" first is 1 and only the
        // "5" is tested.
        if (first == digits.size() ||
            !std::all_of(digits.begin() + first, digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        bool ok = false;
        // Can still fail after the digit check, when the value does not fit an int, as with
        // 2147483648.
        const int number = digits.toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

bool LineCommands::execute(const QString& line, LineSink& sink, Origin origin) {
    // Runs of blanks count as one, but a blank inside a list splits it: "download 1, 2 0" has four
    // words, matches no branch below and is answered as an unknown command. The same happens to a
    // known command with too many or too few words.
    const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    const QString& command = words.first();
    if (command == u"generate" && words.size() == 1) {
        const bool written = m_server.runExport();
        out(sink, written ? QStringLiteral("generate: done") : QStringLiteral("generate: failed"));
        return written;
    }
    if (command == u"download" && words.size() == 3)
        return download(words.at(1), words.at(2), sink);
    if (command == u"broadcast" && words.size() == 2)
        return broadcast(words.at(1), sink);
    if (command == u"devices" && words.size() == 1) {
        printDevices(sink);
        return true;
    }
    if (command == u"downloads" && words.size() == 1) {
        printDownloads(sink);
        return true;
    }
    // mid(1) gives an empty list when no PDAs were named, which resend and update take as all of
    // them.
    if (command == u"resend" && words.size() <= 2)
        return resend(words.mid(1), sink);
    if (command == u"update" && words.size() <= 2)
        return update(words.mid(1), sink);
    if (command == u"quit" && words.size() == 1) {
        // The origin is checked before the handler, so a client gets the refusal whether or not a
        // handler is set. From standard input the result is true even without one.
        if (origin != Origin::StandardInput) {
            err(sink, QStringLiteral("quit: only the server's standard input can close it"));
            return false;
        }
        if (m_quit)
            m_quit();
        return true;
    }
    QStringList forms;
    for (const Help& entry : help())
        forms.append(entry.form);
    err(sink, u"Unknown command: " + line.simplified() + u" (commands: " + forms.join(u", ") + u')');
    return false;
}

// Shared by download and broadcast; command only names the speaker in the error lines. Text that
// is no list and a number outside the boxes get different messages, and either one refuses the
// whole list.
std::optional<QList<int>> LineCommands::parseTables(const QString& command, const QString& text, LineSink& sink) {
    const auto tables = parseNumberList(text);
    if (!tables) {
        err(sink, command + u": table boxes must be a comma-separated list of 0 to 7");
        return std::nullopt;
    }
    for (int index : *tables) {
        // The messages spell out 0 to 7, so they have to change together with TableCount.
        if (index < 0 || index >= DownloadConsole::TableCount) {
            err(sink, command + u": there is no table box " + QString::number(index) + u" (boxes 0 to 7)");
            return std::nullopt;
        }
    }
    return tables;
}

bool LineCommands::download(const QString& pdaList, const QString& tableList, LineSink& sink) {
    const auto pdas = parseNumberList(pdaList);
    if (!pdas) {
        err(sink, QStringLiteral("download: PDAs must be a comma-separated list of PDA numbers"));
        return false;
    }
    const auto tables = parseTables(QStringLiteral("download"), tableList, sink);
    if (!tables)
        return false;
    // The PDAs are checked in the console's tree, so they go out in tree order.
    QList<QString> checkedNodes;
    QList<int> found;
    // Matching is by number, but the node's own text is what goes to the console. A PDA asked for
    // twice is still checked once, since the loop runs over the nodes and not over the request.
    for (const devices::PdaNode& node : m_shown.pdaTree()) {
        bool ok = false;
        const int number = node.text.trimmed().toInt(&ok, 10);
        if (ok && pdas->contains(number)) {
            checkedNodes.append(node.text);
            found.append(number);
        }
    }
    // All the PDAs must be there before the click: with only PDA 3 in the tree, "3,9" sends
    // nothing to 3 either.
    for (int number : *pdas) {
        if (!found.contains(number)) {
            err(sink, u"download: PDA " + QString::number(number) + u" is not in the PDA tree");
            return false;
        }
    }
    m_server.downloadConsole().cmd_Download_Click(checkedNodes, *tables);
    return true;
}

bool LineCommands::broadcast(const QString& tableList, LineSink& sink) {
    const auto tables = parseTables(QStringLiteral("broadcast"), tableList, sink);
    if (!tables)
        return false;
    m_server.downloadConsole().cmd_Broadcast_Click(*tables);
    return true;
}

void LineCommands::printDownloads(LineSink& sink) {
    const QList<DownloadCell> cells = m_server.downloads().cells();
    out(sink, u"downloads: " + QString::number(cells.size()));
    for (const DownloadCell& cell : cells)
        out(sink, downloadLine(cell));
}

bool LineCommands::resend(const QStringList& arguments, LineSink& sink) {
    // Left empty, the filter stands for every row; both calls below get the same one, so the count
    // and the resend choose by the same rule.
    std::function<bool(const DownloadCell&)> rowFilter;
    if (!arguments.isEmpty()) {
        const auto pdas = parseNumberList(arguments.first());
        if (!pdas) {
            err(sink, QStringLiteral("resend: PDAs must be a comma-separated list of PDA numbers"));
            return false;
        }
        // A cell is matched by its row label, so the numbers are turned into labels first. If none
        // of them fits, as in "resend 40000", the list stays empty but the filter is still set,
        // and it matches no cell instead of all.
        QStringList rows;
        for (int number : *pdas) {
            if (fitsPdaNumber(number)) // no row holds a PDA number beyond SendFile's
                rows.append(downloadRowLabel(qint16(number), 1));
        }
        // rows is captured by value because the filter outlives this block.
        rowFilter = [rows](const DownloadCell& cell) { return rows.contains(cell.row); };
    }
    // Counted and announced before the resend, which works on the same cells.
    const qsizetype count = m_server.downloads().failedCells(rowFilter).size();
    out(sink, u"resend: " + QString::number(count) + u" failed tables");
    m_server.resendFailed(rowFilter);
    return true;
}

void LineCommands::printDevices(LineSink& sink) {
    // The health columns as they are now, not as the last refresh left them.
    m_server.showDeviceHealth();
    const QList<devices::DeviceRow>& rows = m_shown.deviceViews().rows;
    out(sink, u"devices: " + QString::number(rows.size()));
    for (const devices::DeviceRow& row : rows) {
        // The fields are told apart by position alone: an empty one still keeps its tab, so a new
        // field changes what a reader finds after it.
        out(sink, u"device: " + QStringList{row.device, row.deviceType, row.deviceNumber, row.address, row.state,
                                            row.loginUser, row.lastHeard, row.uploads, row.replies}
                                    .join(u'\t'));
    }
}

bool LineCommands::update(const QStringList& arguments, LineSink& sink) {
    // Nodes skipped for not being numbers do not make the command fail.
    if (arguments.isEmpty()) {
        (void)updateAll(sink);
        return true;
    }
    const auto pdas = parseNumberList(arguments.first());
    if (!pdas) {
        err(sink, QStringLiteral("update: PDAs must be a comma-separated list of PDA numbers"));
        return false;
    }
    const QList<qint16> tree = treePdaNumbers();
    // Checked whole before anything goes out; a PDA named twice is updated once.
    QList<qint16> ordered;
    for (int number : *pdas) {
        // The range test must come first: 65539 cast to qint16 becomes 3, and would pass as PDA 3
        // if that one is in the tree.
        if (!fitsPdaNumber(number) || !tree.contains(qint16(number))) {
            err(sink, u"update: PDA " + QString::number(number) + u" is not in the PDA tree");
            return false;
        }
        if (!ordered.contains(qint16(number)))
            ordered.append(qint16(number));
    }
    (void)updatePdas(ordered, sink);
    return true;
}

// A node that is no number costs only its own update, whereas a bad number typed into the update
// command refuses the whole command.
MenuUpdater::Counts LineCommands::updateAll(LineSink& sink) {
    const QList<qint16> numbers = treePdaNumbers([&sink](const QString& nodeText) {
        err(sink, u"update: PDA node \"" + nodeText + u"\" is not a PDA number, skipped");
    });
    return updatePdas(numbers, sink);
}

QList<qint16> LineCommands::treePdaNumbers(const std::function<void(const QString& nodeText)>& notANumber) const {
    QList<qint16> numbers;
    for (const devices::PdaNode& node : m_shown.pdaTree()) {
        const auto number = DownloadConsole::pdaNumberOfNode(node.text);
        if (!number) {
            if (notANumber)
                notANumber(node.text);
            continue;
        }
        // Two nodes with the same number give one entry, so that PDA is not sent its tables twice
        // in one update.
        if (!numbers.contains(*number))
            numbers.append(*number);
    }
    return numbers;
}

MenuUpdater::Counts LineCommands::updatePdas(const QList<qint16>& pdaNumbers, LineSink& sink) {
    // Each table's line is written from inside the update, as its outcome is decided, and the
    // summary follows once all PDAs are through.
    const MenuUpdater::Counts counts =
        m_server.updateMenu(pdaNumbers, [&sink](qint16 pdaNumber, const QString& table, MenuUpdater::Outcome outcome) {
            out(sink, updateLine(pdaNumber, table, outcome));
        });
    out(sink, updateSummaryLine(counts));
    return counts;
}

} // namespace relvano::console
