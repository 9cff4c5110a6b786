// Fuzz target: the coordinator link's deframer and message bodies. Whatever bytes the link
// delivers, in whatever pieces, the deframer yields the same messages, each one present in the
// stream as sent, holds no more than one message's worth, and every body reader stays in bounds.
#include "FuzzSupport.h"
#include "radio/LinkFrame.h"

#include <QList>

using namespace relvano;
using namespace relvano::radio;

namespace {

QList<LinkMessage> drain(LinkDeframer& deframer) {
    QList<LinkMessage> messages;
    while (std::optional<LinkMessage> message = deframer.next())
        messages.append(std::move(*message));
    if (deframer.pendingBytes() > LinkOverhead + LinkMaxBody)
        fuzzing::fail("the deframer holds more than one message's worth of bytes");
    return messages;
}

// Reads the body the way the control does, and checks that writing the fields back gives the
// fixed part of the body again.
void readBody(const LinkMessage& message) {
    switch (LinkType(message.type)) {
    case LinkType::InitResult:
        if (const auto result = parseInitResultBody(message.body);
            result && initResultBody(*result) != message.body.first(4))
            fuzzing::fail("INIT_RESULT does not round-trip");
        break;
    case LinkType::SendStatus:
        if (const auto status = parseSendStatusBody(message.body);
            status && sendStatusBody(*status) != message.body.first(13))
            fuzzing::fail("SEND_STATUS does not round-trip");
        break;
    case LinkType::UserData:
        if (const auto data = parseUserDataBody(message.body);
            data && userDataBody(data->sourceAddress, data->sequenceNumber, data->frame) != message.body)
            fuzzing::fail("USER_DATA does not round-trip");
        break;
    case LinkType::Reg:
        if (const auto registration = parseRegBody(message.body);
            registration && regBody(*registration) != message.body.first(11))
            fuzzing::fail("REG does not round-trip");
        break;
    case LinkType::CdOnline:
        if (const auto online = parseCdOnlineBody(message.body);
            online && cdOnlineBody(*online) != message.body.first(5))
            fuzzing::fail("CD_ONLINE does not round-trip");
        break;
    case LinkType::Send:
        if (const auto send = parseSendBody(message.body); send) {
            const QByteArray whole = encodeSend(send->queueId, send->networkAddress, send->sendMode,
                                                send->frame.constData(), send->frame.size());
            QByteArray expected;
            if (!appendMessage(expected, message.type, message.body.constData(), message.body.size()) ||
                whole != expected)
                fuzzing::fail("SEND does not round-trip");
        }
        break;
    case LinkType::RegAnswer:
        (void)parseRegAnswerBody(message.body);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses how the stream is cut into reads (1 to 256 bytes each).
    const qsizetype piece = qsizetype(data[0]) + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);

    LinkDeframer whole;
    whole.append(stream);
    const QList<LinkMessage> expected = drain(whole);

    LinkDeframer pieces;
    QList<LinkMessage> received;
    for (qsizetype offset = 0; offset < stream.size(); offset += piece) {
        pieces.append(stream.constData() + offset, std::min(piece, stream.size() - offset));
        received += drain(pieces);
    }

    if (received.size() != expected.size())
        fuzzing::fail("the messages depend on how the stream was cut");
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (received[i].type != expected[i].type || received[i].body != expected[i].body)
            fuzzing::fail("the messages depend on how the stream was cut");
        QByteArray framed;
        if (!appendMessage(framed, expected[i].type, expected[i].body.constData(), expected[i].body.size()) ||
            !stream.contains(framed))
            fuzzing::fail("a message came out that the stream does not hold");
        readBody(expected[i]);
    }
    return 0;
}
