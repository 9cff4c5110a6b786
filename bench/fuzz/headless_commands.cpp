// Fuzz target: the line commands of the headless console, run on a real server over a scratch
// application folder with a fake radio that keeps every frame. Besides not crashing:
//   - a line that execute refuses says so in one line on the error stream and nothing else: no
//     frame, no export, no quit, no change of the download grid or of any file in the folder;
//   - a blank line does nothing at all; "quit" comes only from the word quit alone on its line,
//     the export only from the word generate alone on its line;
//   - download, broadcast and resend are accepted exactly when their lists are comma-separated
//     decimal numbers (tables 0 to 7, PDAs of the tree) and then send each chunk of each named
//     table to each named PDA (or to every node), and nothing to anyone else;
//   - update is accepted exactly when it has no list or a list of PDAs of the tree, and says for
//     each PDA (in the order given, each once; tree order without a list) and each table box what
//     became of it: missing without a data file, unchanged when the PDA holds the file whole (every
//     input starts with every table that can be sent whole sent to every PDA), queued otherwise,
//     then the sum; exactly the chunks of the queued tables go out;
//   - devices and downloads print their count line and then one line per device or cell;
//   - parseNumberList takes exactly comma-separated decimal numbers (a sign and blanks around each
//     allowed), and the numbers it gives print back to a list that reads as the same numbers;
//   - nothing is ever written beside the application folder.
//
// Input: text, one command per line as standard input would give it (UTF-8, lines ended by LF).
// The server is built once per process; every input starts from the same download grid, and each
// chunk sent is reported at once (those to PDA 12 as failed, so that resend has work).
#include "FuzzSupport.h"
#include "HeadlessConsole.h"
#include "console/ConsolePublisher.h"
#include "console/DownloadCell.h"
#include "console/DownloadConsole.h"
#include "console/LineCommands.h"
#include "console/Server.h"
#include "devices/DeviceLine.h"
#include "foundation/Gbk.h"
#include "radio/SendPath.h"
#include "support/FakeRadioControl.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <stdio.h>
#include <string>

using namespace relvano;

namespace {

// A stdio stream that keeps what is written to it: the headless console's output and error.
class CapturedStream {
public:
    CapturedStream() {
        cookie_io_functions_t functions{};
        functions.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
            static_cast<std::string*>(cookie)->append(data, size);
            return ssize_t(size);
        };
        m_file = fopencookie(&m_text, "w", functions);
    }
    ~CapturedStream() { std::fclose(m_file); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* file() const { return m_file; }

    // The lines written since the last call, without their line feeds; an unended rest is a line.
    QStringList takeLines() {
        std::fflush(m_file);
        QStringList lines = QString::fromUtf8(m_text.data(), qsizetype(m_text.size())).split(u'\n');
        if (lines.last().isEmpty())
            lines.removeLast();
        m_text.clear();
        return lines;
    }

private:
    std::string m_text;
    std::FILE* m_file = nullptr;
};

struct Pda {
    int number;
    qint32 address;
};

// The PDAs of the device table; 300 does not fit a frame's PDA field, so nothing non-empty goes to it.
constexpr std::array<Pda, 4> Pdas{{{1, 257}, {7, 4660}, {12, 3084}, {300, 11265}}};
constexpr int DeviceCount = 2 + int(Pdas.size()); // a CD and an RD besides the PDAs

// The bytes of each table box's file in TXT/; nothing: the file is missing, and a download of it is
// refused (a failed cell that resend can take again). Small files: every chunk is written out as
// hexadecimal text on the activity lines, and a chunk of 20,000 bytes would slow every input down.
const std::array<std::optional<qsizetype>, console::DownloadConsole::TableCount> TableSizes{
    40, 25, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 10};

int chunksOf(int table) {
    const std::optional<qsizetype> size = TableSizes[size_t(table)];
    if (!size || *size == 0)
        return 0;
    return int((*size + radio::DownloadChunkSize - 1) / radio::DownloadChunkSize);
}

std::optional<qint32> addressOf(int pda) {
    for (const Pda& entry : Pdas) {
        if (entry.number == pda)
            return entry.address;
    }
    return std::nullopt;
}

// Whether two cells show the same: the same table of the same row, as far, for the same reason.
bool sameCell(const console::DownloadCell& a, const console::DownloadCell& b) {
    return a.row == b.row && a.table == b.table && a.state == b.state && a.sentChunks == b.sentChunks &&
           a.chunkCount == b.chunkCount && a.reason == b.reason;
}

bool sameGrid(const QList<console::DownloadCell>& first, const QList<console::DownloadCell>& second) {
    return std::equal(first.begin(), first.end(), second.begin(), second.end(), sameCell);
}

// The running server, built once per process over a scratch application folder.
class HeadlessServer {
public:
    HeadlessServer()
        : root(m_dir.path() + QStringLiteral("/app"))
        , console(out.file(), err.file())
        , publisher(console, root)
        , server(foundation::AppFolder(root), clock, publisher, foundation::EventPump(),
                 [this](foundation::Foundation&) {
                     auto fake = std::make_unique<testing::FakeRadioControl>();
                     radio = fake.get();
                     return fake;
                 })
        , commands(server, publisher) {
        QDir(m_dir.path()).mkpath(QStringLiteral("app/TXT"));
        QDir(root).mkpath(QStringLiteral("Log"));
        // No host channel (nothing to listen on), devices in the text table.
        write(QStringLiteral("MainSet.ini"), "[NotifyMode]\r\nMode=\r\n[DeviceSave]\r\nMode=TXT\r\n");
        QByteArray table = devices::formatDeviceLine(devices::DeviceTypeCD, 0, 0) + "\r\n" +
                           devices::formatDeviceLine(devices::DeviceTypeRD, 1, 1) + "\r\n";
        for (const Pda& pda : Pdas)
            table += devices::formatDeviceLine(devices::DeviceTypePDA, pda.number, pda.address) + "\r\n";
        write(QStringLiteral("TXT/设备表.TXT"), foundation::toGbk(QString::fromLatin1(table)));
        for (int index = 0; index < console::DownloadConsole::TableCount; ++index) {
            if (const std::optional<qsizetype> size = TableSizes[size_t(index)])
                write(u"TXT/" + console::DownloadConsole::tableCaption(index) + u".TXT", QByteArray(*size, 'x'));
        }
        server.setExportRunner([this](foundation::Foundation&) { return ++exports % 2 == 1; });
        commands.setQuitHandler([this] { ++quits; });
        server.Form_Load(QString());
        for (const devices::PdaNode& node : publisher.pdaTree())
            treeNumbers.append(node.text.trimmed().toInt());
        if (treeNumbers.size() != qsizetype(Pdas.size()) || publisher.deviceViews().rows.size() != DeviceCount)
            fuzzing::fail("the server did not start with the device table of the fixture");
    }

    // The same grid at the start of every input, whatever earlier inputs did, so that an input runs
    // the same way alone as in a long session: once every table went to every PDA and to every
    // node (and resend finds failed tables), every cell that an input changed is sent again as then.
    void startInput() {
        exports = 0;
        const QList<console::DownloadCell> cells = server.downloads().cells();
        if (m_grid.isEmpty()) {
            const QList<int> tables{0, 1, 2, 3, 4, 5, 6, 7};
            QList<QString> nodes;
            for (const devices::PdaNode& node : publisher.pdaTree())
                nodes.append(node.text);
            server.downloadConsole().cmd_Download_Click(nodes, tables);
            server.downloadConsole().cmd_Broadcast_Click(tables);
            reportFrames();
            m_grid = server.downloads().cells();
            return;
        }
        if (cells.size() != m_grid.size())
            fuzzing::fail("the download grid grew beyond its PDAs and tables");
        QList<console::DownloadCell> changed;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (!sameCell(cells[i], m_grid[i]))
                changed.append(m_grid[i]);
        }
        if (!changed.isEmpty()) {
            server.downloadConsole().resend(changed);
            reportFrames();
        }
    }

    // Reports every queued chunk as the coordinator would: sent, except those to PDA 12, which
    // fail. Drops what that wrote on the streams.
    void reportFrames() {
        const QList<testing::FakeRadioControl::QueuedFrame> frames = std::exchange(radio->frames, {});
        for (const auto& frame : frames) {
            const bool failed = frame.networkAddress == *addressOf(12);
            server.COMMDATASENDDATANOBLOCKNOTIFY(
                frame.result, qint32(failed ? radio::SendStatus::Failed : radio::SendStatus::Sent), 5, frame.count);
        }
        out.takeLines();
        err.takeLines();
    }

    void endInput() {
        fuzzing::deleteLaterObjects();
        // The logs grow with every refused table; a long session must not fill the disk.
        if (++m_runs % 2000 == 0) {
            for (const QString& kind : {QStringLiteral("Log/Event"), QStringLiteral("Log/Error")}) {
                QDir folder(root + u'/' + kind);
                for (const QString& name : folder.entryList(QDir::Files))
                    folder.remove(name);
            }
        }
    }

    // Names beside the application folder: anything a command wrote outside it.
    bool wroteBesideTheFolder() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) !=
               QStringList{QStringLiteral("app")};
    }

private:
    void write(const QString& relative, const QByteArray& bytes) const {
        QFile file(root + u'/' + relative);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fuzzing::fail("the fixture's folder cannot be written");
    }

    QTemporaryDir m_dir;
    quint64 m_runs = 0;
    QList<console::DownloadCell> m_grid; // as every input starts

public:
    const QString root;
    fuzzing::FixedClock clock;
    CapturedStream out;
    CapturedStream err;
    app::HeadlessConsole console;
    console::ConsolePublisher publisher;
    testing::FakeRadioControl* radio = nullptr; // set by the server's radio factory, so declared before it
    console::Server server;
    console::LineCommands commands;
    QList<int> treeNumbers;
    int exports = 0;
    int quits = 0;
};

HeadlessServer& headlessServer() {
    static HeadlessServer instance;
    return instance;
}

// A comma-separated list of decimal numbers read the plain way: each entry, blanks around it
// removed, is an optional sign and ASCII digits, and fits an int.
std::optional<QList<int>> decimalList(const QString& text) {
    QList<int> numbers;
    for (const QString& entry : text.split(u',')) {
        const std::optional<qint64> number = fuzzing::decimalNumber(entry);
        if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
            return std::nullopt;
        numbers.append(int(*number));
    }
    return numbers;
}

void checkNumberList(const QString& text) {
    const std::optional<QList<int>> numbers = console::LineCommands::parseNumberList(text);
    if (numbers != decimalList(text))
        fuzzing::fail("parseNumberList took other than a comma-separated list of decimal numbers");
    if (!numbers)
        return;
    QStringList printed;
    for (int number : *numbers)
        printed.append(QString::number(number));
    if (console::LineCommands::parseNumberList(printed.join(u',')) != numbers)
        fuzzing::fail("the numbers of a list do not print back to the same list");
}

bool allTables(const QList<int>& tables) {
    return std::all_of(tables.begin(), tables.end(),
                       [](int index) { return index >= 0 && index < console::DownloadConsole::TableCount; });
}

// The chunks each PDA byte of the frames should get: every chunk of every named table, once per
// PDA however often the lists name them.
std::map<int, int> expectedChunks(const QList<int>& pdas, const QList<int>& tables) {
    std::map<int, int> chunks;
    for (int pda : QSet<int>(pdas.begin(), pdas.end())) {
        for (int table : QSet<int>(tables.begin(), tables.end())) {
            if (pda >= 0 && pda <= 255 && chunksOf(table) > 0)
                chunks[pda] += chunksOf(table);
        }
    }
    return chunks;
}

std::map<int, int> chunksPerPda(const QList<testing::FakeRadioControl::QueuedFrame>& frames) {
    std::map<int, int> chunks;
    for (const auto& frame : frames)
        ++chunks[quint8(frame.bytes.at(1))];
    return chunks;
}

// The words of a line, split at whitespace as QChar knows it.
QStringList wordsOf(const QString& line) {
    QStringList words;
    QString word;
    for (const QChar c : line) {
        if (!c.isSpace()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(std::exchange(word, QString()));
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

enum class Form { Blank, Generate, Download, Broadcast, Devices, Downloads, Resend, Update, Quit, None };

// The command form of a line by its first word and its number of words, as the header lists them.
Form formOf(const QStringList& words) {
    if (words.isEmpty())
        return Form::Blank;
    const QString& command = words.first();
    const qsizetype arguments = words.size() - 1;
    if (command == u"generate" && arguments == 0)
        return Form::Generate;
    if (command == u"download" && arguments == 2)
        return Form::Download;
    if (command == u"broadcast" && arguments == 1)
        return Form::Broadcast;
    if (command == u"devices" && arguments == 0)
        return Form::Devices;
    if (command == u"downloads" && arguments == 0)
        return Form::Downloads;
    if (command == u"resend" && arguments <= 1)
        return Form::Resend;
    if (command == u"update" && arguments <= 1)
        return Form::Update;
    if (command == u"quit" && arguments == 0)
        return Form::Quit;
    return Form::None;
}

// What update said and sent for the PDAs named. A PDA holds every table it can be sent whole:
// all but those that fail to PDA 12 and cannot go to PDA 300, whose empty table arrives all the same.
void checkUpdate(const QList<int>& named, const QStringList& out,
                 const QList<testing::FakeRadioControl::QueuedFrame>& frames) {
    QList<int> pdas;
    for (int pda : named) {
        if (!pdas.contains(pda))
            pdas.append(pda);
    }
    QStringList expected;
    int queued = 0;
    int unchanged = 0;
    QList<int> queuedPdas;
    QList<int> queuedTables;
    for (int pda : pdas) {
        for (int table = 0; table < console::DownloadConsole::TableCount; ++table) {
            const std::optional<qsizetype> size = TableSizes[size_t(table)];
            QString outcome = QStringLiteral("missing");
            if (size && (*size == 0 || (pda != 12 && pda != 300))) {
                outcome = QStringLiteral("unchanged");
                ++unchanged;
            } else if (size) {
                outcome = QStringLiteral("queued");
                ++queued;
                queuedPdas.append(pda);
                queuedTables.append(table);
            }
            expected.append(u"update: PDA " + QString::number(pda) + u' ' +
                            console::DownloadConsole::tableCaption(table) + u' ' + outcome);
        }
    }
    expected.append(u"update: " + QString::number(queued) + u" queued, " + QString::number(unchanged) + u" unchanged");
    // The cells of the queued tables come between the lines; only the update's own lines count here.
    QStringList said;
    for (const QString& line : out) {
        if (line.startsWith(u"update: "))
            said.append(line);
    }
    if (said != expected)
        fuzzing::fail("update does not say for each PDA and table what became of it");
    std::map<int, int> chunks;
    for (qsizetype index = 0; index < queuedPdas.size(); ++index) {
        if (queuedPdas[index] <= 255)
            chunks[queuedPdas[index]] += chunksOf(queuedTables[index]);
    }
    if (chunksPerPda(frames) != chunks)
        fuzzing::fail("update sent other than each chunk of each queued table");
}

// Runs one line and checks what it did. folder: the folder's state before the line, on return after it.
void runLine(HeadlessServer& fixture, const QString& line, QByteArray& folder) {
    const QStringList words = wordsOf(line);
    checkNumberList(line);
    for (const QString& word : words)
        checkNumberList(word);

    const Form form = formOf(words);
    std::optional<QList<int>> pdas;
    std::optional<QList<int>> tables;
    bool valid = true;
    switch (form) {
    case Form::Download:
        pdas = decimalList(words[1]);
        tables = decimalList(words[2]);
        valid = pdas && tables && allTables(*tables) && std::all_of(pdas->begin(), pdas->end(), [&fixture](int pda) {
                    return fixture.treeNumbers.contains(pda);
                });
        break;
    case Form::Broadcast:
        pdas = QList<int>{0};
        tables = decimalList(words[1]);
        valid = tables && allTables(*tables);
        break;
    case Form::Resend:
        pdas = words.size() == 2 ? decimalList(words[1]) : QList<int>();
        valid = pdas.has_value();
        break;
    case Form::Update:
        pdas = words.size() == 2 ? decimalList(words[1]) : fixture.treeNumbers;
        valid = pdas && std::all_of(pdas->begin(), pdas->end(),
                                    [&fixture](int pda) { return fixture.treeNumbers.contains(pda); });
        break;
    case Form::None:
        valid = false;
        break;
    default:
        break;
    }

    const QByteArray folderBefore = std::exchange(folder, QByteArray());
    const QList<console::DownloadCell> cellsBefore = fixture.server.downloads().cells();
    const QList<console::DownloadCell> failedBefore =
        form == Form::Resend ? fixture.server.downloads().failedCells() : QList<console::DownloadCell>();
    const qsizetype framesBefore = fixture.radio->frames.size();
    const int exportsBefore = fixture.exports;
    const int quitsBefore = fixture.quits;

    const bool accepted =
        fixture.commands.execute(line, *fixture.console.sink(), console::LineCommands::Origin::StandardInput);

    const QList<testing::FakeRadioControl::QueuedFrame> frames = fixture.radio->frames.mid(framesBefore);
    const QStringList out = fixture.out.takeLines();
    const QStringList err = fixture.err.takeLines();
    const int exports = fixture.exports - exportsBefore;
    const int quits = fixture.quits - quitsBefore;
    folder = fuzzing::folderState(fixture.root);
    const bool unchanged = sameGrid(fixture.server.downloads().cells(), cellsBefore) && folder == folderBefore;

    for (const QString& written : out + err) {
        if (written.contains(u'\r'))
            fuzzing::fail("a line on the streams holds a carriage return");
    }
    if ((quits != 0) != (form == Form::Quit) || quits > 1)
        fuzzing::fail("quit was asked for by other than the word quit alone");
    if ((exports != 0) != (form == Form::Generate) || exports > 1)
        fuzzing::fail("the export ran for other than the word generate alone");
    if (form != Form::Generate && accepted != valid)
        fuzzing::fail("a line was refused that is a command with good arguments, or taken that is none");
    if (!frames.isEmpty() && (!accepted || (form != Form::Download && form != Form::Broadcast && form != Form::Resend &&
                                            form != Form::Update)))
        fuzzing::fail("frames went out for a line that is no download, broadcast, resend or update");

    if (!accepted && form != Form::Generate) {
        if (err.size() != 1 || !out.isEmpty())
            fuzzing::fail("a refused line was not said in one line on the error stream alone");
        if (!unchanged)
            fuzzing::fail("a refused line changed the downloads or the folder");
        return;
    }
    if (!err.isEmpty())
        fuzzing::fail("an accepted line wrote on the error stream");

    switch (form) {
    case Form::Blank:
        if (!out.isEmpty() || !unchanged)
            fuzzing::fail("a blank line did something");
        break;
    case Form::Quit:
        if (!out.isEmpty() || !unchanged)
            fuzzing::fail("quit did more than ask to quit");
        break;
    case Form::Generate: {
        const bool written = fixture.exports % 2 == 1;
        if (accepted != written ||
            out != QStringList{written ? QStringLiteral("generate: done") : QStringLiteral("generate: failed")})
            fuzzing::fail("generate does not say what the export answered");
        break;
    }
    case Form::Download:
    case Form::Broadcast:
        if (chunksPerPda(frames) != expectedChunks(*pdas, *tables))
            fuzzing::fail("a download sent other than each chunk of each table named to each PDA named");
        for (const auto& frame : frames) {
            const qint32 address =
                form == Form::Broadcast ? radio::BroadcastAddress : addressOf(quint8(frame.bytes.at(1))).value_or(-1);
            if (frame.networkAddress != address)
                fuzzing::fail("a download chunk went to another address than its PDA's");
        }
        break;
    case Form::Resend: {
        QSet<int> rows;
        qsizetype failed = 0;
        for (const console::DownloadCell& cell : failedBefore) {
            if (words.size() == 1 || (cell.mode == 1 && pdas->contains(cell.pdaId))) {
                ++failed;
                rows.insert(cell.mode == 1 ? cell.pdaId : 0);
            }
        }
        if (out.value(0) != u"resend: " + QString::number(failed) + u" failed tables")
            fuzzing::fail("resend does not count the failed tables of the rows named");
        for (const auto& frame : frames) {
            if (!rows.contains(quint8(frame.bytes.at(1))))
                fuzzing::fail("resend sent to a row that had no failed table or was not named");
        }
        break;
    }
    case Form::Update:
        checkUpdate(*pdas, out, frames);
        break;
    case Form::Devices:
        if (out.size() != 1 + DeviceCount || out[0] != u"devices: " + QString::number(DeviceCount) || !unchanged)
            fuzzing::fail("devices does not print its count and then one line per device");
        for (qsizetype i = 1; i < out.size(); ++i) {
            if (!out[i].startsWith(u"device: ") || out[i].count(u'\t') != 8)
                fuzzing::fail("a device line is not nine fields");
        }
        break;
    case Form::Downloads: {
        const qsizetype cells = fixture.server.downloads().cells().size();
        if (out.size() != 1 + cells || out[0] != u"downloads: " + QString::number(cells) || !unchanged)
            fuzzing::fail("downloads does not print its count and then one line per cell");
        break;
    }
    case Form::None:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::ensureApplication();
    (void)headlessServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HeadlessServer& fixture = headlessServer();
    fixture.startInput();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray folder = fuzzing::folderState(fixture.root);
    // As the console reads standard input: LF ends a line, the text is UTF-8.
    for (const QByteArray& line : bytes.split('\n')) {
        runLine(fixture, QString::fromUtf8(line), folder);
        if (!fixture.radio->frames.isEmpty()) {
            fixture.reportFrames();
            folder = fuzzing::folderState(fixture.root);
        }
    }
    if (fixture.wroteBesideTheFolder())
        fuzzing::fail("a command wrote beside the application folder");
    fixture.endInput();
    return 0;
}
