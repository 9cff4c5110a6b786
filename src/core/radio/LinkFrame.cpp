/*
 * Builds and reads link messages: two magic bytes, type, two-byte body length, body, and a CRC
 * over everything between magic and CRC, with numbers stored high byte first. For sending, a body
 * builder's result goes through encodeMessage, while encodeSend writes header and body in one
 * pass. For receiving, bytes enter LinkDeframer by append, or by prepareAppend and commitAppend,
 * and next is called until it gives nothing; the message type then tells the reader which body
 * parser fits.
 */
#include "radio/LinkFrame.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace relvano::radio {

namespace {

// Eight tables for slicing-by-8: table k gives the CRC of a byte followed by k zero bytes, so
// eight bytes are folded in with eight independent look-ups instead of a chain of eight.
constexpr std::array<std::array<quint16, 256>, 8> makeCrcTables() {
    std::array<std::array<quint16, 256>, 8> tables{};
    for (int value = 0; value < 256; ++value) {
        // The byte enters at the top of the register and is shifted out bit by bit, with the
        // polynomial folded in whenever a set bit leaves. Value 1 reaches 0x8000 after seven
        // shifts, and the eighth gives 0x1021.
        quint16 crc = quint16(value << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        tables[0][value] = crc;
    }
    for (int k = 1; k < 8; ++k)
        for (int value = 0; value < 256; ++value) {
            // One more zero byte means shifting by eight and folding the byte that falls out
            // through table 0. For k = 1 and value 1, previous is 0x1021, so the entry is 0x2100 ^
            // tables[0][0x10] = 0x2100 ^ 0x1231 = 0x3331.
            const quint16 previous = tables[k - 1][value];
            tables[k][value] = quint16((previous << 8) ^ tables[0][previous >> 8]);
        }
    return tables;
}

// Being constexpr, the tables are computed at compile time and cost nothing at start-up.
constexpr auto CrcTables = makeCrcTables();

// The quint8 casts matter where char is signed: without them a byte such as 0xFF would spread its
// sign over the higher bits. Bytes 01 2C read as 300. The caller must have checked that two bytes
// are there.
quint16 readU16(const char* p) {
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}

quint32 readU32(const char* p) {
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
           quint32(quint8(p[3]));
}

void writeU16(char* p, quint16 value) {
    p[0] = char(value >> 8);
    p[1] = char(value);
}

void writeU32(char* p, quint32 value) {
    p[0] = char(value >> 24);
    p[1] = char(value >> 16);
    p[2] = char(value >> 8);
    p[3] = char(value);
}

void putU16(QByteArray& out, quint16 value) {
    char bytes[2];
    writeU16(bytes, value);
    out.append(bytes, 2);
}

void putU32(QByteArray& out, quint32 value) {
    char bytes[4];
    writeU32(bytes, value);
    out.append(bytes, 4);
}

} // namespace

quint16 crc16CcittFalse(const char* data, qsizetype size, quint16 crc) {
    const auto* p = reinterpret_cast<const quint8*>(data);
    const auto& t = CrcTables;
    while (size >= 8) {
        // The running CRC affects only the first two bytes of a block, so it is folded into those.
        // Each byte then uses the table numbered by how many bytes follow it in the block: seven
        // for p[0], none for p[7].
        const quint8 high = quint8((crc >> 8) ^ p[0]);
        const quint8 low = quint8(crc ^ p[1]);
        crc = quint16(t[7][high] ^ t[6][low] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^
                      t[0][p[7]]);
        p += 8;
        size -= 8;
    }
    // The last zero to seven bytes go through the plain one-table step.
    while (size-- > 0)
        crc = quint16((crc << 8) ^ t[0][quint8((crc >> 8) ^ *p++)]);
    return crc;
}

bool appendMessage(QByteArray& out, quint8 type, const char* body, qsizetype size) {
    // Tested before out is resized, so a refusal leaves it untouched; the limit is also the
    // largest value the two-byte length field holds.
    if (size < 0 || size > LinkMaxBody)
        return false;
    const qsizetype start = out.size();
    out.resize(start + LinkOverhead + size);
    // Taken after the resize, which may move the buffer. For the same reason body must not point
    // into out.
    char* p = out.data() + start;
    p[0] = LinkMagic0;
    p[1] = LinkMagic1;
    p[2] = char(type);
    writeU16(p + 3, quint16(size));
    if (size > 0)
        std::memcpy(p + LinkHeaderSize, body, size_t(size));
    // The CRC starts at the type byte; the 3 counts the type and the two length bytes.
    writeU16(p + LinkHeaderSize + size, crc16CcittFalse(p + 2, 3 + size));
    return true;
}

QByteArray encodeMessage(LinkType type, const QByteArray& body) {
    QByteArray out;
    if (!appendMessage(out, quint8(type), body.constData(), body.size()))
        return {};
    return out;
}

QByteArray encodeSend(quint32 queueId, quint16 networkAddress, quint8 sendMode, const char* frame, qsizetype size) {
    if (size < 0 || size > LinkMaxSendFrame)
        return {};
    const qsizetype bodySize = SendBodyHeaderSize + size;
    // The buffer may start uninitialised because the lines below fill it completely. A 10-byte
    // frame makes a 17-byte body and 24 bytes in all, with the CRC at offset 22.
    QByteArray out(LinkOverhead + bodySize, Qt::Uninitialized);
    char* p = out.data();
    p[0] = LinkMagic0;
    p[1] = LinkMagic1;
    p[2] = char(LinkType::Send);
    writeU16(p + 3, quint16(bodySize));
    writeU32(p + 5, queueId);
    writeU16(p + 9, networkAddress);
    p[11] = char(sendMode);
    if (size > 0)
        std::memcpy(p + 12, frame, size_t(size));
    writeU16(p + LinkHeaderSize + bodySize, crc16CcittFalse(p + 2, 3 + bodySize));
    return out;
}

// The signed result travels as its 32-bit pattern, -1 as FFFFFFFF, and parseRegAnswerBody casts it
// back.
QByteArray regAnswerBody(quint32 requestId, qint32 result) {
    QByteArray body;
    putU32(body, requestId);
    putU32(body, quint32(result));
    return body;
}

std::optional<SendBody> parseSendBody(const QByteArray& body) {
    if (body.size() < SendBodyHeaderSize)
        return std::nullopt;
    const char* p = body.constData();
    // Whatever follows the seven fixed bytes is the frame, so a body of exactly seven gives an
    // empty one.
    return SendBody{readU32(p), readU16(p + 4), quint8(p[6]), body.mid(SendBodyHeaderSize)};
}

std::optional<RegAnswerBody> parseRegAnswerBody(const QByteArray& body) {
    if (body.size() < 8)
        return std::nullopt;
    return RegAnswerBody{readU32(body.constData()), qint32(readU32(body.constData() + 4))};
}

QByteArray initResultBody(qint32 result) {
    QByteArray body;
    putU32(body, quint32(result));
    return body;
}

std::optional<qint32> parseInitResultBody(const QByteArray& body) {
    if (body.size() < 4)
        return std::nullopt;
    return qint32(readU32(body.constData()));
}

QByteArray sendStatusBody(const SendStatusBody& status) {
    QByteArray body;
    putU32(body, status.queueId);
    body.append(char(status.status));
    putU32(body, status.milliseconds);
    putU32(body, status.lengthInBytes);
    return body;
}

std::optional<SendStatusBody> parseSendStatusBody(const QByteArray& body) {
    // Four bytes of queue ID, one of status, then four each for time and length.
    if (body.size() < 13)
        return std::nullopt;
    const char* p = body.constData();
    return SendStatusBody{readU32(p), qint8(p[4]), readU32(p + 5), readU32(p + 9)};
}

QByteArray userDataBody(quint16 sourceAddress, quint8 sequenceNumber, const QByteArray& frame) {
    QByteArray body;
    body.reserve(3 + frame.size());
    putU16(body, sourceAddress);
    body.append(char(sequenceNumber));
    body.append(frame);
    return body;
}

std::optional<UserDataBody> parseUserDataBody(const QByteArray& body) {
    if (body.size() < 3)
        return std::nullopt;
    return UserDataBody{readU16(body.constData()), quint8(body.at(2)), body.mid(3)};
}

QByteArray regBody(const RegBody& registration) {
    QByteArray body;
    putU32(body, registration.requestId);
    body.append(char(registration.deviceType));
    putU32(body, quint32(registration.deviceNumber));
    putU16(body, registration.networkAddress);
    return body;
}

std::optional<RegBody> parseRegBody(const QByteArray& body) {
    // Four bytes of request ID, one of device type, four of device number and two of address.
    if (body.size() < 11)
        return std::nullopt;
    const char* p = body.constData();
    return RegBody{readU32(p), quint8(p[4]), qint32(readU32(p + 5)), readU16(p + 9)};
}

QByteArray cdOnlineBody(const CdOnlineBody& online) {
    QByteArray body;
    body.append(char(online.channel));
    putU32(body, quint32(online.panId));
    return body;
}

std::optional<CdOnlineBody> parseCdOnlineBody(const QByteArray& body) {
    if (body.size() < 5)
        return std::nullopt;
    return CdOnlineBody{quint8(body.at(0)), qint32(readU32(body.constData() + 1))};
}

void LinkDeframer::append(const char* data, qsizetype size) {
    if (size <= 0)
        return;
    std::memcpy(prepareAppend(size), data, size_t(size));
    commitAppend(size);
}

// The returned pointer is good only until the buffer next changes. The reserved bytes already
// count as held, so commitAppend must come before next or pendingBytes.
char* LinkDeframer::prepareAppend(qsizetype size) {
    reclaimConsumed();
    const qsizetype held = m_buffer.size();
    m_prepared = std::max<qsizetype>(size, 0);
    m_buffer.resize(held + m_prepared);
    return m_buffer.data() + held;
}

void LinkDeframer::commitAppend(qsizetype written) {
    // Reserving 4096 and writing 100 cuts 3996 bytes off the end. Clamping keeps a negative count,
    // such as a failed read's -1, from removing bytes held earlier.
    const qsizetype unused = m_prepared - std::clamp<qsizetype>(written, 0, m_prepared);
    m_buffer.resize(m_buffer.size() - unused);
    m_prepared = 0;
}

void LinkDeframer::reclaimConsumed() {
    // Move the unread tail to the front only when the consumed part dominates, so that a stream
    // of small messages costs one memmove per buffer's worth, not one per message. The buffer
    // keeps its capacity, so a steady stream is read without new allocations.
    if (m_offset == 0)
        return;
    const qsizetype unread = m_buffer.size() - m_offset;
    // With 1000 bytes consumed and 5000 unread nothing moves; with 1000 consumed and 200 unread
    // the tail does. From 65536 consumed bytes on it moves regardless, which bounds the dead
    // space.
    if (m_offset < unread && m_offset < 65536)
        return;
    if (unread > 0)
        std::memmove(m_buffer.data(), m_buffer.constData() + m_offset, size_t(unread));
    m_buffer.resize(unread);
    m_offset = 0;
}

std::optional<LinkMessage> LinkDeframer::next() {
    for (;;) {
        const qsizetype available = m_buffer.size() - m_offset;
        if (available <= 0) {
            compact();
            return std::nullopt;
        }
        const char* p = m_buffer.constData() + m_offset;
        // A lone 'R' at the end is kept, since its second magic byte may still be on the way.
        if (p[0] != LinkMagic0 || (available >= 2 && p[1] != LinkMagic1)) {
            // Drop up to the next 'R' that may start a magic.
            const void* found = available > 1 ? std::memchr(p + 1, LinkMagic0, size_t(available - 1)) : nullptr;
            // The search began one byte further on, so skip is at least 1 and the loop always
            // advances.
            const qsizetype skip = found ? static_cast<const char*>(found) - p : available;
            m_offset += skip;
            m_dropped += skip;
            continue;
        }
        if (available < LinkHeaderSize)
            return std::nullopt;
        const qsizetype bodySize = readU16(p + 3);
        // Nothing is consumed while waiting; the next call reads the same header again.
        if (available < LinkOverhead + bodySize)
            return std::nullopt;
        const quint16 expected = readU16(p + LinkHeaderSize + bodySize);
        if (crc16CcittFalse(p + 2, 3 + bodySize) != expected) {
            // Resynchronise from the byte after this magic: a good message may start inside.
            m_offset += 1;
            m_dropped += 1;
            continue;
        }
        // The body is copied out, so the message stays valid when the buffer is later moved or
        // cleared.
        LinkMessage message{quint8(p[2]), QByteArray(p + LinkHeaderSize, bodySize)};
        m_offset += LinkOverhead + bodySize;
        return message;
    }
}

// The dropped count is kept, so it runs on across connections.
void LinkDeframer::clear() {
    m_buffer.resize(0);
    m_offset = 0;
}

void LinkDeframer::compact() {
    // Acts only when everything is read, so no bytes need moving; a partly read buffer is left to
    // reclaimConsumed.
    if (m_offset > 0 && m_offset >= m_buffer.size()) {
        m_buffer.resize(0);
        m_offset = 0;
    }
}

} // namespace relvano::radio
