// The console's messages: what a client's message is read as (a command, or a refusal with the id
// to answer), and the messages the server sends, as clients parse them.
#include "console/ConsoleMessages.h"
#include "support/PrintQString.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace relvano::console;
using namespace Qt::StringLiterals;

namespace {

// A refusal carries the message's id when a numeric one could be read and 0 otherwise. So the
// unknown type is answered with 4, but the cut off message and the one wrapped in an array with 0,
// although an id stands in their bytes. The message over the limit also gets 0 instead of its 8. A
// bare number is refused as not JSON, since the top level has to be an object or an array to get
// past the parser.
TEST(ConsoleMessages, ClientMessagesAreCommandsOrRefusalsWithTheIdToAnswer) {
    // The id is a double because that is what a JSON number is to Qt; 2.5 must go back as 2.5, so
    // that the client can match the answer to its command.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool command;
        double id;
        QString lineOrReason; // the command's line, or the start of the refusal's reason
    } cases[] = {
        {"command", R"({"type":"command","id":7,"line":"devices"})", true, 7, u"devices"_s},
        {"fractional id answered as it came", R"({"type":"command","id":2.5,"line":"x"})", true, 2.5, u"x"_s},
        {"blanks around", "  {\"line\":\"downloads\",\"id\":1,\"type\":\"command\"}\r", true, 1, u"downloads"_s},
        {"not JSON", "devices", false, 0, u"not JSON: "_s},
        {"cut off", R"({"type":"command","id":3,)", false, 0, u"not JSON: "_s},
        {"an array", R"([{"type":"command","id":3,"line":"devices"}])", false, 0, u"a message must be a JSON object"_s},
        {"a number", "12", false, 0, u"not JSON: "_s},
        {"unknown type keeps its id", R"({"type":"quit","id":4})", false, 4, u"unknown message type: quit"_s},
        {"no type", R"({"id":4,"line":"devices"})", false, 4, u"unknown message type: none"_s},
        {"id as text", R"({"type":"command","id":"5","line":"devices"})", false, 0, u"a command needs a numeric id"_s},
        {"no id", R"({"type":"command","line":"devices"})", false, 0, u"a command needs a numeric id"_s},
        {"line not text", R"({"type":"command","id":6,"line":["devices"]})", false, 6,
         u"a command needs its line as text"_s},
        {"too long", "{\"type\":\"command\",\"id\":8,\"line\":\"" + QByteArray(MessageLimit, 'x') + "\"}", false, 0,
         u"a message may be 64 KiB at the most"_s},
    };
    for (const Case& c : cases) {
        // Names the case in the output of a failure, which would otherwise show the same line
        // number for each entry of the table.
        SCOPED_TRACE(c.name);
        const auto read = readClientMessage(c.bytes);
        if (c.command) {
            // Asserted, not just expected: std::get on the other alternative would throw and hide
            // which case went wrong.
            ASSERT_TRUE(std::holds_alternative<ClientCommand>(read));
            EXPECT_EQ(std::get<ClientCommand>(read).id, c.id);
            EXPECT_EQ(std::get<ClientCommand>(read).line, c.lineOrReason);
        } else {
            ASSERT_TRUE(std::holds_alternative<ClientRefusal>(read));
            EXPECT_EQ(std::get<ClientRefusal>(read).id, c.id);
            // Compared by its start because the text after "not JSON: " is left open in the table.
            EXPECT_TRUE(std::get<ClientRefusal>(read).reason.startsWith(c.lineOrReason))
                << std::get<ClientRefusal>(read).reason.toStdString();
        }
    }
}

TEST(ConsoleMessages, DeviceListCarriesNumbersAsNumbersAndHealthAsShown) {
    relvano::devices::DeviceRow row;
    row.device = u"PDA7"_s;
    row.deviceType = u"PDA"_s;
    row.deviceNumber = u"7"_s;
    row.address = u"0046"_s;
    row.state = u"1"_s;
    row.lastHeard = u"2026-12-17 09:05:07"_s;
    row.uploads = u"21"_s;
    row.replies = u"20"_s;
    // The copy keeps type, address and state, so differences between the two objects below come
    // from the fields changed here.
    relvano::devices::DeviceRow quiet = row;
    quiet.device = u"PDA8"_s;
    quiet.deviceNumber = u"8"_s;
    quiet.lastHeard.clear();
    quiet.uploads.clear(); // health tracking off: the columns are empty
    quiet.replies.clear();
    quiet.stale = true;
    // The bytes are compared whole, so the order of keys counts too: QJsonObject keeps them
    // sorted, which puts "address" first and "type" last. Number, uploads and replies turn from
    // text into numbers, an empty count becoming 0, while address and status stay text and keep
    // "0046" with its zeros. The user, not set here, is sent as empty text.
    EXPECT_EQ(message::devices({row, quiet}),
              QByteArray(R"({"devices":[{"address":"0046","device":"PDA7","deviceType":"PDA","lastHeard":)"
                         R"("2026-12-17 09:05:07","number":7,"replies":20,"stale":false,"status":"1","uploads":21,)"
                         R"("user":""},{"address":"0046","device":"PDA8","deviceType":"PDA","lastHeard":"",)"
                         R"("number":8,"replies":0,"stale":true,"status":"1","uploads":0,"user":""}],)"
                         R"("type":"devices"})"));
}

// The messages written directly are the bytes QJsonDocument gives for the same object, whatever
// the text holds.
TEST(ConsoleMessages, DirectlyWrittenMessagesAreQJsonDocumentsBytes) {
    // All 32 control characters in one string, beginning with NUL. JSON forbids them raw, so each
    // needs an escape, and a writer that stopped at a zero would lose the whole text.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls.append(QChar(c));
    // Each text aims at one point where a hand-written encoder could differ from Qt: the
    // characters that need a backslash and the slash, control characters, text of several bytes in
    // UTF-8, DEL, and half of a surrogate pair, which has no valid UTF-8 form.
    const QString texts[] = {
        u""_s,       u"plain"_s,    u"quote \" backslash \\ slash /"_s,           controls,
        u"中文 €"_s, u"\x7f del"_s, QString(QChar(0xD800)) + u"lone surrogate"_s, u"09:05:07 接收数据: A00703"_s,
    };
    // The order of the pairs given to this helper does not matter, because QJsonObject sorts its
    // keys. The direct writers must therefore put them out sorted: "line" before "type" in an
    // activity message.
    const auto qtBytes = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(message::activity(text), qtBytes({{u"type"_s, u"activity"_s}, {u"line"_s, text}}));
        EXPECT_EQ(message::status(3, text), qtBytes({{u"type"_s, u"status"_s}, {u"panel"_s, 3}, {u"text"_s, text}}));
        DownloadCell cell;
        // The same text goes into all three text fields, so each of them is checked for its
        // escaping.
        cell.row = text;
        cell.table = text;
        cell.reason = text;
        cell.state = DownloadState::Failed;
        cell.sentChunks = 1;
        cell.chunkCount = 20;
        // The message uses other names than the struct: sentChunks is sent as "done" and
        // chunkCount as "total". Sorted, the keys run done, reason, row, state, table, total,
        // type.
        EXPECT_EQ(message::cell(cell), qtBytes({{u"type"_s, u"cell"_s},
                                                {u"row"_s, text},
                                                {u"table"_s, text},
                                                {u"state"_s, u"failed"_s},
                                                {u"done"_s, 1},
                                                {u"total"_s, 20},
                                                {u"reason"_s, text}}));
    }
    // Outside the loop because this message holds no text. Six digits show that the number is
    // written out in full, not shortened to an exponent.
    EXPECT_EQ(message::journal(123456), qtBytes({{u"type"_s, u"journal"_s}, {u"waiting"_s, 123456}}));
}

TEST(ConsoleMessages, RepliesReadBackAsSentAndOtherMessagesAreNoReply) {
    // A failed command may still have output, so both lists are filled, with different lengths to
    // show up a swap.
    const QByteArray sent = message::reply(12, false, {u"a"_s}, {u"下载: b"_s, u"c"_s});
    const std::optional<CommandReply> reply = readReply(sent);
    // Reading through an empty optional is undefined, so the test has to stop here if the reply
    // could not be parsed.
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->id, 12);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->out, QStringList{u"a"_s});
    // The extra parentheses are for the preprocessor, which would take the comma inside the braces
    // as the start of another macro argument.
    EXPECT_EQ(reply->err, (QStringList{u"下载: b"_s, u"c"_s}));
    // A well-formed message of another type and bytes that are no JSON give the same empty result;
    // a caller that must tell them apart needs messageType.
    EXPECT_FALSE(readReply(message::ready()).has_value());
    EXPECT_FALSE(readReply("not json").has_value());
    EXPECT_EQ(messageType(message::journal(3)), u"journal"_s);
    // For a failed export the last two arguments do not appear in the message; "failed" stands in
    // their place.
    EXPECT_EQ(message::exportTable(u"菜品表"_s, false, 0, 0),
              QByteArray(R"({"failed":true,"table":"菜品表","type":"export"})"));
}

TEST(ConsoleMessages, PromptIconsAreNamedBothWays) {
    using relvano::foundation::MessageIcon;
    const std::pair<MessageIcon, QString> cases[] = {
        {MessageIcon::Information, u"information"_s},
        {MessageIcon::Question, u"question"_s},
        {MessageIcon::Warning, u"warning"_s},
        {MessageIcon::Critical, u"critical"_s},
        {MessageIcon::None, u"none"_s},
    };
    // Both directions run over one table, so an icon added to only one of the two functions shows
    // up once it is listed here.
    for (const auto& [icon, name] : cases) {
        EXPECT_EQ(iconName(icon), name);
        EXPECT_EQ(iconNamed(name), icon) << name.toStdString();
    }
    EXPECT_EQ(iconNamed(u"Warning"_s), MessageIcon::None) << "names are matched exactly";
    // None is the result for an unknown or missing name as well as for "none", so a caller cannot
    // tell these apart by the icon.
    EXPECT_EQ(iconNamed(QString()), MessageIcon::None);
}

} // namespace
