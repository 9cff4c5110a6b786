// The coordinator link's messages: framing, CRC-16/CCITT-FALSE, the bodies of each message type,
// and a streaming deframer that resynchronises after garbage. Pure byte work, no I/O.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace relvano::radio {

// Message types, server to coordinator (0x0n) and coordinator to server (0x8n).
enum class LinkType : quint8 {
    Init = 0x01,
    Close = 0x02,
    Send = 0x03,
    RegAnswer = 0x04,
    InitResult = 0x81,
    SendStatus = 0x83,
    UserData = 0x84,
    Reg = 0x85,
    CdOnline = 0x86,
};

inline constexpr char LinkMagic0 = 0x52;       // 'R'
inline constexpr char LinkMagic1 = 0x4C;       // 'L'
inline constexpr qsizetype LinkHeaderSize = 5; // magic, type, body length
inline constexpr qsizetype LinkOverhead = 7;   // header and CRC
inline constexpr qsizetype LinkMaxBody = 0xFFFF;
inline constexpr qsizetype SendBodyHeaderSize = 7; // queue ID, address, send mode
// The largest frame one SEND message can carry.
inline constexpr qsizetype LinkMaxSendFrame = LinkMaxBody - SendBodyHeaderSize;

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR), continuing
// from crc. "123456789" gives 0x29B1.
quint16 crc16CcittFalse(const char* data, qsizetype size, quint16 crc = 0xFFFF);

// One message as received or to be sent: its type byte and its body.
struct LinkMessage {
    quint8 type = 0;
    QByteArray body;
};

// Appends one whole message to out. A body longer than LinkMaxBody is not framed: false, out unchanged.
[[nodiscard]] bool appendMessage(QByteArray& out, quint8 type, const char* body, qsizetype size);
// One whole message; empty when the body is longer than LinkMaxBody.
QByteArray encodeMessage(LinkType type, const QByteArray& body = {});
// A whole SEND message built in one buffer. Empty when the frame is longer than LinkMaxSendFrame
// or size is negative.
QByteArray encodeSend(quint32 queueId, quint16 networkAddress, quint8 sendMode, const char* frame, qsizetype size);

// Bodies, server to coordinator.
QByteArray regAnswerBody(quint32 requestId, qint32 result);
struct SendBody {
    quint32 queueId = 0;
    quint16 networkAddress = 0;
    quint8 sendMode = 0;
    QByteArray frame;
};
// Empty when the body is shorter than its fixed fields.
std::optional<SendBody> parseSendBody(const QByteArray& body);
struct RegAnswerBody {
    quint32 requestId = 0;
    qint32 result = 0;
};
std::optional<RegAnswerBody> parseRegAnswerBody(const QByteArray& body);

// Bodies, coordinator to server. Parsers give nothing for a body shorter than its fixed fields;
// bytes after the fixed fields of a fixed-size body are ignored.
QByteArray initResultBody(qint32 result);
std::optional<qint32> parseInitResultBody(const QByteArray& body);

struct SendStatusBody {
    quint32 queueId = 0;
    qint8 status = 0;
    quint32 milliseconds = 0;
    quint32 lengthInBytes = 0;
};
QByteArray sendStatusBody(const SendStatusBody& status);
std::optional<SendStatusBody> parseSendStatusBody(const QByteArray& body);

struct UserDataBody {
    quint16 sourceAddress = 0;
    quint8 sequenceNumber = 0;
    QByteArray frame;
};
QByteArray userDataBody(quint16 sourceAddress, quint8 sequenceNumber, const QByteArray& frame);
std::optional<UserDataBody> parseUserDataBody(const QByteArray& body);

struct RegBody {
    quint32 requestId = 0;
    quint8 deviceType = 0;
    qint32 deviceNumber = 0;
    quint16 networkAddress = 0;
};
QByteArray regBody(const RegBody& registration);
std::optional<RegBody> parseRegBody(const QByteArray& body);

struct CdOnlineBody {
    quint8 channel = 0;
    qint32 panId = 0;
};
QByteArray cdOnlineBody(const CdOnlineBody& online);
std::optional<CdOnlineBody> parseCdOnlineBody(const QByteArray& body);

// Cuts a byte stream into messages. Bytes before a magic, and a message whose CRC is wrong, are
// dropped up to the next magic (the search restarts one byte after the bad message's magic, so a
// message hidden inside a corrupt one is still found). Types are not checked here: a message of
// an unknown type comes out like any other and its reader skips it.
class LinkDeframer {
public:
    // Adds received bytes.
    void append(const char* data, qsizetype size);
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    // Room for up to size more bytes at the end of the held bytes, to read into directly; then
    // commitAppend with how many were written there (0..size). Saves a copy per read.
    char* prepareAppend(qsizetype size);
    void commitAppend(qsizetype written);
    // The next whole message, or nothing until more bytes come.
    std::optional<LinkMessage> next();
    // Forgets everything held (a new connection starts clean).
    void clear();

    // Bytes held that belong to no whole message yet.
    qsizetype pendingBytes() const { return m_buffer.size() - m_offset; }
    // Bytes dropped so far while resynchronising.
    qint64 droppedBytes() const { return m_dropped; }

private:
    void compact();
    void reclaimConsumed();

    QByteArray m_buffer;
    qsizetype m_offset = 0;   // start of the unread bytes in m_buffer
    qsizetype m_prepared = 0; // bytes reserved by prepareAppend and not committed yet
    qint64 m_dropped = 0;
};

} // namespace relvano::radio
