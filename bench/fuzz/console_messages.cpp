// Fuzz target: what a client sends over the console socket, cut into messages and dispatched to a
// real server's line commands (a scratch application folder, a fake radio that keeps every frame).
// Besides not crashing:
//   - the line reader gives the same messages however the bytes arrive in pieces: every complete
//     line that is not blank, in order, whole up to its limit, and one "too long" for any longer
//     line; it never keeps more than its limit of an unfinished line;
//   - every message gets exactly one reply, in order, before the next message is read: a refusal
//     (ok false) with the id the message had when it was a JSON object with a numeric one, 0
//     otherwise; a command's reply carries its own id;
//   - a refused message changes nothing: no frame, no export, no cell of the download grid; quit
//     is never taken from a client.
//
// Input: the first byte sets the size of the pieces (1 to 256 bytes) the rest arrives in; the
// reader under test keeps lines of 200 bytes at the most, so that "too long" is reachable, while
// the dispatch uses the server's own limit.
#include "FuzzSupport.h"
#include "console/CommandQueue.h"
#include "console/ConsoleMessages.h"
#include "console/ConsolePublisher.h"
#include "console/ConsoleSession.h"
#include "console/LineCommands.h"
#include "console/MessageLineReader.h"
#include "console/Server.h"
#include "devices/DeviceLine.h"
#include "support/FakeRadioControl.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

using namespace relvano;

namespace {

constexpr qsizetype ReaderLimit = 200;

// The server, built once per process.
class ConsoleServer {
public:
    ConsoleServer()
        : publisher(frontEnd, folder.root())
        , server(foundation::AppFolder(folder.root()), clock, publisher, foundation::EventPump(),
                 [this](foundation::Foundation&) {
                     auto fake = std::make_unique<testing::FakeRadioControl>();
                     radio = fake.get();
                     return fake;
                 })
        , commands(server, publisher)
        , queue(commands, publisher)
        , session(publisher, queue, server.foundation().log,
                  console::ConsoleSession::Transport{[this](const QList<QByteArray>& messages) { sent += messages; },
                                                     [] { return qint64(0); }, [] {}},
                  QStringLiteral("fuzz client")) {
        write(QStringLiteral("MainSet.ini"), "[NotifyMode]\r\nMode=\r\n[DeviceSave]\r\nMode=TXT\r\n");
        write(QStringLiteral("TXT/设备表.TXT"), devices::formatDeviceLine(devices::DeviceTypePDA, 7, 0x1234) + "\r\n" +
                                                    devices::formatDeviceLine(devices::DeviceTypePDA, 12, 0x0C0C) +
                                                    "\r\n");
        write(QStringLiteral("TXT/菜品类别表.TXT"), QByteArray(30, 'c'));
        write(QStringLiteral("TXT/菜品表.TXT"), QByteArray(12, 'd'));
        server.setExportRunner([this](foundation::Foundation&) { return ++exports % 2 == 1; });
        commands.setQuitHandler([] { fuzzing::fail("a client's message closed the server"); });
        server.Form_Load(QString());
        if (publisher.pdaTree().size() != 2)
            fuzzing::fail("the server did not start with the fixture's PDAs");
        session.start();
    }

    // Reports every queued chunk as sent, so that the grid moves on, and drops the messages.
    void settle() {
        for (const auto& frame : std::exchange(radio->frames, {}))
            server.COMMDATASENDDATANOBLOCKNOTIFY(frame.result, qint32(radio::SendStatus::Sent), 5, frame.count);
        sent.clear();
    }

    void write(const QString& relative, const QByteArray& bytes) const {
        QFile file(folder.path(relative));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fuzzing::fail("the fixture's folder cannot be written");
    }

    fuzzing::ScratchFolder folder;
    fuzzing::FixedClock clock;
    fuzzing::NullConsole frontEnd;
    console::ConsolePublisher publisher;
    testing::FakeRadioControl* radio = nullptr; // set by the server's radio factory
    console::Server server;
    console::LineCommands commands;
    console::CommandQueue queue;
    console::ConsoleSession session;
    QList<QByteArray> sent;
    int exports = 0;
};

ConsoleServer& consoleServer() {
    static ConsoleServer instance;
    return instance;
}

// The messages of the bytes as a reader should give them: each complete line, blank ones left out,
// one that is too long as nothing, and that as soon as it is too long, ended or not.
QList<console::MessageLineReader::Line> expectedLines(const QByteArray& bytes) {
    QList<console::MessageLineReader::Line> lines;
    QList<QByteArray> pieces = bytes.split('\n');
    const QByteArray unended = pieces.takeLast(); // no message yet, unless it is too long already
    for (const QByteArray& piece : pieces) {
        if (piece.size() > ReaderLimit)
            lines.append(std::nullopt);
        else if (!piece.trimmed().isEmpty())
            lines.append(piece);
    }
    if (unended.size() > ReaderLimit)
        lines.append(std::nullopt);
    return lines;
}

bool sameCells(const QList<console::DownloadCell>& a, const QList<console::DownloadCell>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].row != b[i].row || a[i].table != b[i].table || a[i].state != b[i].state ||
            a[i].sentChunks != b[i].sentChunks)
            return false;
    }
    return true;
}

// The reply among the messages sent for one message: there must be exactly one.
QJsonObject onlyReply(const QList<QByteArray>& messages) {
    QJsonObject reply;
    int replies = 0;
    for (const QByteArray& message : messages) {
        const QJsonObject object = QJsonDocument::fromJson(message).object();
        if (object.value(u"type").toString() == u"reply") {
            reply = object;
            ++replies;
        }
    }
    if (replies != 1)
        fuzzing::fail("a message did not get exactly one reply");
    return reply;
}

void dispatch(ConsoleServer& fixture, const console::MessageLineReader::Line& line) {
    const QList<console::DownloadCell> cellsBefore = fixture.server.downloads().cells();
    const qsizetype framesBefore = fixture.radio->frames.size();
    const int exportsBefore = fixture.exports;
    fixture.sent.clear();
    if (line)
        fixture.session.receive(*line);
    else
        fixture.session.receiveTooLong();
    fixture.session.flush();
    const QJsonObject reply = onlyReply(fixture.sent);

    // The id to answer: the message's own when it is an object with a (finite) numeric one, 0 otherwise.
    const QJsonValue id = line ? QJsonDocument::fromJson(*line).object().value(u"id") : QJsonValue();
    if (reply.value(u"id").toDouble() != (id.isDouble() && std::isfinite(id.toDouble()) ? id.toDouble() : 0))
        fuzzing::fail("a reply does not carry the id of its message");
    const auto read = line ? console::readClientMessage(*line)
                           : std::variant<console::ClientCommand, console::ClientRefusal>(console::tooLongRefusal());
    if (std::holds_alternative<console::ClientRefusal>(read)) {
        if (reply.value(u"ok").toBool())
            fuzzing::fail("a refused message was answered ok");
        if (fixture.radio->frames.size() != framesBefore || fixture.exports != exportsBefore ||
            !sameCells(fixture.server.downloads().cells(), cellsBefore))
            fuzzing::fail("a refused message changed something");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::ensureApplication();
    (void)consoleServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    ConsoleServer& fixture = consoleServer();
    const qsizetype piece = qsizetype(data[0]) + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);

    console::MessageLineReader whole(ReaderLimit);
    const QList<console::MessageLineReader::Line> lines = whole.feed(bytes);
    if (lines != expectedLines(bytes))
        fuzzing::fail("the reader did not cut the bytes into their lines");
    console::MessageLineReader pieces(ReaderLimit);
    QList<console::MessageLineReader::Line> pieceLines;
    for (qsizetype start = 0; start < bytes.size(); start += piece) {
        pieceLines += pieces.feed(bytes.mid(start, piece));
        if (pieces.pending() > ReaderLimit)
            fuzzing::fail("the reader kept more than its limit of an unfinished line");
    }
    if (pieceLines != lines)
        fuzzing::fail("the reader cut the bytes otherwise when they came in pieces");

    // The server's own reader takes every line this one keeps whole.
    for (const console::MessageLineReader::Line& line : lines) {
        dispatch(fixture, line);
        fixture.settle();
    }
    fuzzing::deleteLaterObjects();
    return 0;
}
