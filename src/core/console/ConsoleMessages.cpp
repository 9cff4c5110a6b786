/*
 * Turns the console's state and events into JSON messages and reads back what clients and servers
 * send. Some encoders build a QJsonObject and pass it to compact; cell, status, journal and
 * activity put their text together directly, with jsonString escaping the free text. On the way
 * back, readClientMessage checks a client's bytes step by step and yields a command or a refusal
 * with its reason, while readReply and messageType read the server's side. One table of icon names
 * serves both directions.
 */
#include "ConsoleMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace relvano::console::message {

namespace {

// QJsonObject keeps its keys sorted, so the order callers list them in does not reach the bytes:
// the devices message is listed with type first, yet its text begins with "devices".
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A JSON string of the text, UTF-8, as QJsonDocument writes it: quotes and backslashes escaped,
// control characters as \b \f \n \r \t or \u00XX, the rest as it is.
QByteArray jsonString(const QString& text) {
    if (!text.isValidUtf16()) {
        // A lone surrogate (a peer's broken text) is written as QJsonDocument writes it.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    }
    const QByteArray utf8 = text.toUtf8();
    // The cast matters where char is signed: a UTF-8 byte such as 0xE5 would be negative there,
    // fail the test against 0x20 and send text beyond ASCII down the slow path.
    const auto plain = [](char c) { return uchar(c) >= 0x20 && c != '"' && c != '\\'; };
    if (std::all_of(utf8.cbegin(), utf8.cend(), plain))
        return '"' + utf8 + '"'; // the common case, an activity line: one copy
    QByteArray json;
    json.reserve(utf8.size() + 2);
    json.append('"');
    // Going byte by byte cannot misread a character, since the bytes of a multi-byte UTF-8
    // sequence are 0x80 or above and match none of the cases.
    for (const char c : utf8) {
        switch (c) {
        case '"':
            json.append("\\\"");
            break;
        case '\\':
            json.append("\\\\");
            break;
        case '\b':
            json.append("\\b");
            break;
        case '\f':
            json.append("\\f");
            break;
        case '\n':
            json.append("\\n");
            break;
        case '\r':
            json.append("\\r");
            break;
        case '\t':
            json.append("\\t");
            break;
        default:
            if (uchar(c) < 0x20)
                json.append("\\u00").append(QByteArray::number(uchar(c), 16).rightJustified(2, '0'));
            else
                json.append(c);
        }
    }
    json.append('"');
    return json;
}

// A count or number of the device list, which shows it as text: 0 when it is none.
qint64 numberOf(const QString& text) {
    // The whole trimmed text has to be a number: " 12 " gives 12, "12 KB" gives 0. A reader of the
    // message cannot tell such a 0 from a real one.
    return text.trimmed().toLongLong();
}

} // namespace

QByteArray hello(const QString& server, const QString& folder) {
    return compact({{u"type"_s, u"hello"_s}, {u"server"_s, server}, {u"folder"_s, folder}});
}

QByteArray ready() {
    return compact({{u"type"_s, u"ready"_s}});
}

QByteArray devices(const QList<devices::DeviceRow>& rows) {
    QJsonArray list;
    for (const devices::DeviceRow& row : rows) {
        list.append(QJsonObject{{u"device"_s, row.device},
                                {u"deviceType"_s, row.deviceType},
                                {u"number"_s, numberOf(row.deviceNumber)},
                                {u"address"_s, row.address},
                                {u"status"_s, row.state},
                                {u"user"_s, row.loginUser},
                                {u"lastHeard"_s, row.lastHeard},
                                {u"uploads"_s, numberOf(row.uploads)},
                                {u"replies"_s, numberOf(row.replies)},
                                {u"stale"_s, row.stale}});
    }
    return compact({{u"type"_s, u"devices"_s}, {u"devices"_s, list}});
}

QByteArray pdas(const QList<devices::PdaNode>& nodes) {
    QJsonArray numbers;
    for (const devices::PdaNode& node : nodes)
        numbers.append(numberOf(node.text));
    return compact({{u"type"_s, u"pdas"_s}, {u"pdas"_s, numbers}});
}

// The messages that come with every frame and chunk are written directly, in the form and key order
// QJsonDocument gives the others: building a QJsonObject cost more than the rest of publishing.
QByteArray cell(const DownloadCell& cell) {
    // The keys are sorted by hand; a new field has to go in at its alphabetical place to keep the
    // form of the other messages. Text must pass through jsonString, or a quote in a reason would
    // end the string early and break the message.
    return "{\"done\":" + QByteArray::number(cell.sentChunks) + ",\"reason\":" + jsonString(cell.reason) +
           ",\"row\":" + jsonString(cell.row) + ",\"state\":" + jsonString(downloadStateName(cell.state)) +
           ",\"table\":" + jsonString(cell.table) + ",\"total\":" + QByteArray::number(cell.chunkCount) +
           ",\"type\":\"cell\"}";
}

QByteArray status(int panel, const QString& text) {
    return "{\"panel\":" + QByteArray::number(panel) + ",\"text\":" + jsonString(text) + ",\"type\":\"status\"}";
}

QByteArray journal(qsizetype waiting) {
    return "{\"type\":\"journal\",\"waiting\":" + QByteArray::number(qint64(waiting)) + '}';
}

QByteArray activity(const QString& line) {
    return "{\"line\":" + jsonString(line) + ",\"type\":\"activity\"}";
}

QByteArray prompt(const QString& title, const QString& text, foundation::MessageIcon icon) {
    return compact({{u"type"_s, u"prompt"_s}, {u"title"_s, title}, {u"text"_s, text}, {u"icon"_s, iconName(icon)}});
}

QByteArray exportTable(const QString& stem, bool written, qint64 records, double seconds) {
    // A failed table carries failed but no rows or seconds, a written one the reverse, so a reader
    // tells them apart by which keys are there.
    if (!written)
        return compact({{u"type"_s, u"export"_s}, {u"table"_s, stem}, {u"failed"_s, true}});
    return compact({{u"type"_s, u"export"_s}, {u"table"_s, stem}, {u"rows"_s, records}, {u"seconds"_s, seconds}});
}

QByteArray reply(double id, bool ok, const QStringList& out, const QStringList& err) {
    return compact({{u"type"_s, u"reply"_s},
                    {u"id"_s, id},
                    {u"ok"_s, ok},
                    {u"out"_s, QJsonArray::fromStringList(out)},
                    {u"err"_s, QJsonArray::fromStringList(err)}});
}

QByteArray command(double id, const QString& line) {
    return compact({{u"type"_s, u"command"_s}, {u"id"_s, id}, {u"line"_s, line}});
}

} // namespace relvano::console::message

namespace relvano::console {

namespace {

struct IconNaming {
    foundation::MessageIcon icon;
    QStringView name;
};

// The icons a prompt names; any other name is none.
constexpr std::array<IconNaming, 4> IconNames{{
    {foundation::MessageIcon::Information, u"information"},
    {foundation::MessageIcon::Question, u"question"},
    {foundation::MessageIcon::Warning, u"warning"},
    {foundation::MessageIcon::Critical, u"critical"},
}};

// Anything but an array gives an empty list. An entry that is not a string becomes an empty text
// rather than being left out, so the count of lines stays.
QStringList textsOf(const QJsonValue& value) {
    QStringList texts;
    for (const QJsonValue& entry : value.toArray())
        texts.append(entry.toString());
    return texts;
}

} // namespace

ClientRefusal tooLongRefusal() {
    return ClientRefusal{0, QStringLiteral("a message may be 64 KiB at the most")};
}

std::variant<ClientCommand, ClientRefusal> readClientMessage(const QByteArray& bytes) {
    // Checked before parsing, so an oversized message costs no JSON work; exactly 65536 bytes
    // still pass. The id is not read by then, which is why the refusal answers 0.
    if (bytes.size() > MessageLimit)
        return tooLongRefusal();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return ClientRefusal{0, u"not JSON: " + error.errorString() + u" at byte " + QString::number(error.offset)};
    if (!document.isObject())
        return ClientRefusal{0, QStringLiteral("a message must be a JSON object")};
    const QJsonObject object = document.object();
    // An id is a number that can be answered as it came: not one beyond what a double holds.
    const QJsonValue id = object.value(u"id");
    // A text id such as "7" is no number here. QJsonDocument writes infinity as null, so a client
    // could not match the reply to such an id.
    const bool numericId = id.isDouble() && std::isfinite(id.toDouble());
    const QJsonValue type = object.value(u"type");
    // Comparing JSON values also turns away a missing or non-text type: {"id":5,"type":"hello"} is
    // refused under id 5 with the name hello, {"id":5} with none.
    if (type != QJsonValue(u"command"_s)) {
        const QString name = type.isString() ? type.toString() : QStringLiteral("none");
        return ClientRefusal{numericId ? id.toDouble() : 0, u"unknown message type: " + name};
    }
    if (!numericId)
        return ClientRefusal{0, QStringLiteral("a command needs a numeric id")};
    const QJsonValue line = object.value(u"line");
    if (!line.isString())
        return ClientRefusal{id.toDouble(), QStringLiteral("a command needs its line as text")};
    return ClientCommand{id.toDouble(), line.toString()};
}

// Broken bytes give a null document, whose object is empty, whose missing value reads as empty
// text, so no step needs its own check.
QString messageType(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object().value(u"type").toString();
}

QString iconName(foundation::MessageIcon icon) {
    for (const IconNaming& naming : IconNames) {
        if (naming.icon == icon)
            return naming.name.toString();
    }
    return QStringLiteral("none");
}

foundation::MessageIcon iconNamed(const QString& name) {
    for (const IconNaming& naming : IconNames) {
        if (naming.name == name)
            return naming.icon;
    }
    return foundation::MessageIcon::None;
}

// Only the type decides whether this is a reply; missing fields take Qt's defaults.
// {"type":"reply","id":3} reads as id 3, not ok, with no lines.
std::optional<CommandReply> readReply(const QByteArray& bytes) {
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (object.value(u"type").toString() != u"reply")
        return std::nullopt;
    return CommandReply{object.value(u"id").toDouble(), object.value(u"ok").toBool(), textsOf(object.value(u"out")),
                        textsOf(object.value(u"err"))};
}

} // namespace relvano::console
