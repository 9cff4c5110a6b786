// The coordinator link's framing: CRC, message bodies, and the deframer's resynchronisation.
#include "radio/LinkFrame.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <cstring>
#include <gtest/gtest.h>

using namespace relvano::radio;

namespace {

// The CRC computed bit by bit, the way its definition reads.
quint16 referenceCrc(const QByteArray& bytes) {
    // The register starts at all ones, so empty input returns 0xFFFF, the value the empty-string
    // check below relies on. Bytes enter at the high end, and 0x1021 is folded in whenever a one
    // is shifted out.
    quint16 crc = 0xFFFF;
    for (char byte : bytes) {
        crc ^= quint16(quint8(byte) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

// Takes messages until next() has none left. An unfinished message stays in the deframer, so
// callers can append more bytes and drain again.
QList<LinkMessage> drain(LinkDeframer& deframer) {
    QList<LinkMessage> messages;
    while (std::optional<LinkMessage> message = deframer.next())
        messages.append(*message);
    return messages;
}

QByteArray message(LinkType type, const QByteArray& body) {
    return encodeMessage(type, body);
}

} // namespace

TEST(LinkFrameTest, CrcHasTheCheckValueAndMatchesTheBitwiseDefinition) {
    EXPECT_EQ(crc16CcittFalse("123456789", 9), 0x29B1);
    EXPECT_EQ(crc16CcittFalse("", 0), 0xFFFF);
    // Every length around the eight-byte blocks, and continuation over a split.
    QRandomGenerator random(7);
    // Sizes 0 to 69 cover every remainder after whole eight-byte blocks, several times over. The
    // fixed seed gives the same bytes on each run.
    for (int size = 0; size < 70; ++size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        ASSERT_EQ(crc16CcittFalse(bytes.constData(), size), referenceCrc(bytes)) << "size " << size;
        // For size 10 this checks 3 bytes and then 7, with the first result passed in as the
        // starting value. Sizes 0 to 2 split at 0, so an empty first part must hand on the initial
        // value.
        const int split = size / 3;
        EXPECT_EQ(crc16CcittFalse(bytes.constData() + split, size - split, crc16CcittFalse(bytes.constData(), split)),
                  referenceCrc(bytes));
    }
}

TEST(LinkFrameTest, SendMessageIsLaidOutByteForByte) {
    const QByteArray frame = QByteArray::fromHex("A2070308523030372E54585400024F4B");
    const QByteArray bytes = encodeSend(1, 0x0005, 1, frame.constData(), frame.size());
    // Queue ID in four bytes, address in two, one byte for the third argument, then the frame.
    // That is 7 + 16 = 23 bytes, hence the length 0x0017 below.
    const QByteArray body = QByteArray::fromHex("00000001"
                                                "0005"
                                                "01") +
                            frame;
    QByteArray expected = QByteArray::fromHex("524C03") + QByteArray::fromHex("0017") + body;
    // The CRC skips the two magic bytes and covers type, length and body. It is appended high byte
    // first.
    const quint16 crc = referenceCrc(expected.mid(2));
    expected.append(char(crc >> 8)).append(char(crc));
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_EQ(encodeMessage(LinkType::Send, body), expected);
    // The worked example of the protocol page.
    EXPECT_EQ(bytes.toHex(' ').toUpper(),
              "52 4C 03 00 17 00 00 00 01 00 05 01 A2 07 03 08 52 30 30 37 2E 54 58 54 00 02 4F 4B 9A 4B");
}

TEST(LinkFrameTest, BodiesRoundTrip) {
    // The values set the top bit of the unsigned fields and make the device number negative, so a
    // sign or width mistake in either direction shows up.
    const RegBody reg{0xDEADBEEF, 3, -5, 0xFFFE};
    const auto regBack = parseRegBody(regBody(reg));
    ASSERT_TRUE(regBack);
    EXPECT_EQ(regBack->requestId, 0xDEADBEEF);
    EXPECT_EQ(regBack->deviceType, 3);
    EXPECT_EQ(regBack->deviceNumber, -5);
    EXPECT_EQ(regBack->networkAddress, 0xFFFE);

    const SendStatusBody status{0x7FFFFFFF, -2, 640, 20007};
    const auto statusBack = parseSendStatusBody(sendStatusBody(status));
    ASSERT_TRUE(statusBack);
    EXPECT_EQ(statusBack->queueId, 0x7FFFFFFFu);
    EXPECT_EQ(statusBack->status, -2);
    EXPECT_EQ(statusBack->milliseconds, 640u);
    EXPECT_EQ(statusBack->lengthInBytes, 20007u);

    const auto userBack = parseUserDataBody(userDataBody(0x1234, 255, "\xA0\x01"));
    ASSERT_TRUE(userBack);
    EXPECT_EQ(userBack->sourceAddress, 0x1234);
    EXPECT_EQ(userBack->sequenceNumber, 255);
    EXPECT_EQ(userBack->frame, QByteArray("\xA0\x01"));

    const auto onlineBack = parseCdOnlineBody(cdOnlineBody({15, 300}));
    ASSERT_TRUE(onlineBack);
    EXPECT_EQ(onlineBack->channel, 15);
    EXPECT_EQ(onlineBack->panId, 300);

    EXPECT_EQ(parseInitResultBody(initResultBody(-1)), -1);
    const auto answer = parseRegAnswerBody(regAnswerBody(9, 2));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->requestId, 9u);
    EXPECT_EQ(answer->result, 2);
    // A round trip alone would pass if both sides swapped the fields or the byte order, so the
    // bytes themselves are fixed here: request ID 9 first, then result 2, four big-endian bytes
    // each.
    EXPECT_EQ(regAnswerBody(9, 2).toHex(), "0000000900000002");
}

TEST(LinkFrameTest, ShortBodiesAreRejected) {
    EXPECT_FALSE(parseInitResultBody(QByteArray(3, 0)));
    EXPECT_FALSE(parseSendStatusBody(QByteArray(12, 0)));
    EXPECT_FALSE(parseUserDataBody(QByteArray(2, 0)));
    EXPECT_FALSE(parseRegBody(QByteArray(10, 0)));
    EXPECT_FALSE(parseCdOnlineBody(QByteArray(4, 0)));
    // The fixed fields of a SEND body take seven bytes, as in the layout test, so six is one too
    // few. The seven-byte registration answer below likewise misses one of its eight.
    EXPECT_FALSE(parseSendBody(QByteArray(6, 0)));
    EXPECT_FALSE(parseRegAnswerBody(QByteArray(7, 0)));
    // A USER_DATA body of only its fixed fields is an empty frame.
    const auto empty = parseUserDataBody(QByteArray(3, 0));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->frame.isEmpty());
}

TEST(LinkFrameTest, OversizeBodiesAreNotFramed) {
    // The largest frame plus the seven fixed SEND bytes fills a body exactly to LinkMaxBody.
    const QByteArray largest(LinkMaxSendFrame, 'x');
    EXPECT_EQ(encodeSend(1, 0, 1, largest.constData(), largest.size()).size(), LinkOverhead + LinkMaxBody);
    // One byte over the limit gives an empty result, not a truncated message. The pointer still
    // covers that extra byte, because QByteArray keeps a terminating zero after its data.
    EXPECT_TRUE(encodeSend(1, 0, 1, largest.constData(), largest.size() + 1).isEmpty());
    // A refused append must leave earlier content as it was. Writing the header before checking
    // the size would fail the comparison below.
    QByteArray out("kept");
    EXPECT_FALSE(appendMessage(out, 0x84, QByteArray(LinkMaxBody + 1, 0).constData(), LinkMaxBody + 1));
    EXPECT_EQ(out, QByteArray("kept"));
}

TEST(LinkFrameTest, DeframerYieldsTheSameMessagesHoweverTheStreamIsCut) {
    QByteArray stream;
    stream += message(LinkType::InitResult, initResultBody(1));
    stream += message(LinkType::UserData, userDataBody(7, 1, QByteArray(300, 'A')));
    stream += message(LinkType::CdOnline, cdOnlineBody({11, 4660}));
    stream += message(LinkType::Init, {});
    // Pieces of one byte cut inside every field, and the last size delivers the whole stream in
    // one append.
    for (int piece : {1, 2, 5, 7, 64, int(stream.size())}) {
        LinkDeframer deframer;
        QList<LinkMessage> messages;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            const QByteArray part = stream.mid(at, piece);
            if ((at / piece) % 2 == 0) {
                deframer.append(part);
            } else { // read straight into the deframer, with more room than the read fills
                // Only the committed bytes may count. If the 100 spare ones were taken as
                // received, they would turn up as garbage between the messages.
                char* room = deframer.prepareAppend(part.size() + 100);
                std::memcpy(room, part.constData(), size_t(part.size()));
                deframer.commitAppend(part.size());
            }
            messages += drain(deframer);
        }
        ASSERT_EQ(messages.size(), 4) << "pieces of " << piece;
        EXPECT_EQ(messages[0].type, 0x81);
        EXPECT_EQ(messages[1].body, userDataBody(7, 1, QByteArray(300, 'A')));
        EXPECT_EQ(messages[2].type, 0x86);
        EXPECT_EQ(messages[3].type, 0x01);
        EXPECT_TRUE(messages[3].body.isEmpty());
        // Nothing pending and nothing dropped means that every byte of the stream went into one of
        // the four messages.
        EXPECT_EQ(deframer.pendingBytes(), 0);
        EXPECT_EQ(deframer.droppedBytes(), 0);
    }
}

TEST(LinkFrameTest, DeframerSkipsGarbageAndBadMessages) {
    const QByteArray good1 = message(LinkType::UserData, userDataBody(1, 1, "\xA0\x01\x02"));
    const QByteArray good2 = message(LinkType::UserData, userDataBody(2, 2, "\xA3\x02\x03"));
    QByteArray badCrc = message(LinkType::UserData, userDataBody(3, 3, "xyz"));
    // Flipping one bit of the last CRC byte leaves magic, type, length and body intact, so only
    // the CRC check can reject this message.
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
    // A corrupt message whose declared body swallows the next good message: the good one is
    // still found, because the search restarts right after the bad magic.
    const QByteArray swallowing = QByteArray::fromHex("524C84") + QByteArray::fromHex("0008") + good2;

    struct Case {
        const char* name;
        QByteArray stream;
        int expected; // how many good messages come out, good1 first when 1 or more
    };
    // The first stream passes its length because it begins with a zero byte, which would end a C
    // string. Its 13 bytes end in an R, so the good message's magic follows a stray copy of its
    // own first byte.
    const QList<Case> cases = {
        {"garbage before", QByteArray("\x00\xFFgarbage R RL", 13) + good1, 1},
        {"garbage between", good1 + QByteArray("\x52\x52\x4C\x84\x00\x01zRR", 9) + QByteArray(9, '\x52') + good2, 2},
        {"bad crc between", good1 + badCrc + good2, 2},
        {"magic split by garbage", good1 + "R" + "x" + good2, 2},
        {"corrupt message hiding a good one", good1 + swallowing, 2},
    };
    for (const Case& c : cases) {
        LinkDeframer deframer;
        QList<LinkMessage> messages;
        for (char byte : c.stream) { // byte by byte: the hardest cut
            deframer.append(&byte, 1);
            messages += drain(deframer);
        }
        LinkDeframer whole;
        whole.append(c.stream);
        const QList<LinkMessage> wholeMessages = drain(whole);
        // The counts are asserted before any indexing, since a missing message would make
        // messages[0] or messages[1] an invalid access.
        ASSERT_EQ(messages.size(), c.expected) << c.name;
        ASSERT_EQ(wholeMessages.size(), c.expected) << c.name;
        EXPECT_EQ(messages[0].body, userDataBody(1, 1, "\xA0\x01\x02")) << c.name;
        if (c.expected == 2) {
            EXPECT_EQ(messages[1].body, userDataBody(2, 2, "\xA3\x02\x03")) << c.name;
            EXPECT_EQ(wholeMessages[1].body, messages[1].body) << c.name;
        }
        EXPECT_GT(deframer.droppedBytes(), 0) << c.name;
    }
}

TEST(LinkFrameTest, DeframerWaitsForADeclaredLongBodyAndRecoversWhenItIsBad) {
    // A header that declares the largest body, followed by good messages: they come out once
    // enough bytes have arrived to show that the long message's CRC is wrong.
    LinkDeframer deframer;
    deframer.append(QByteArray::fromHex("524C84FFFF"));
    const QByteArray good = message(LinkType::CdOnline, cdOnlineBody({1, 2}));
    deframer.append(good);
    // The good message lies inside the declared body, so it has to be held back until that body
    // and its CRC have arrived.
    EXPECT_TRUE(drain(deframer).isEmpty());
    QByteArray filler;
    // The filler alone is as long as the declared body, and the good message sent before it more
    // than covers the two CRC bytes.
    while (filler.size() < LinkMaxBody)
        filler += good;
    deframer.append(filler);
    const QList<LinkMessage> messages = drain(deframer);
    // After the CRC fails, the search restarts behind the bad magic, so none of the messages
    // buffered as body may be lost.
    EXPECT_GE(messages.size(), filler.size() / good.size());
    for (const LinkMessage& m : messages)
        EXPECT_EQ(m.body, cdOnlineBody({1, 2}));
}

// The deframer checks framing and CRC only. A type such as 0x99 comes out as its raw number, and
// telling known types apart is left to the caller.
TEST(LinkFrameTest, UnknownTypesPassTheDeframer) {
    LinkDeframer deframer;
    QByteArray unknown;
    ASSERT_TRUE(appendMessage(unknown, 0x99, "abc", 3));
    deframer.append(unknown + message(LinkType::InitResult, initResultBody(1)));
    const QList<LinkMessage> messages = drain(deframer);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].type, 0x99);
    EXPECT_EQ(messages[1].type, 0x81);
}
