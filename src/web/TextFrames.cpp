/*
 * Sizes one buffer for the whole batch, then writes each message's header and payload into it in
 * order; an empty batch gives an empty block.
 */
#include "TextFrames.h"

namespace relvano::web {

namespace {

constexpr char FinalTextFrame = char(0x81); // FIN, opcode 1 (text)
// Opcode byte, length byte and up to eight bytes of extended length: reserving this much for each
// message spares the appends a reallocation.
constexpr qsizetype LongestHeader = 10;

void appendBigEndian(QByteArray& bytes, quint64 value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

} // namespace

QByteArray textFrames(const QList<QByteArray>& messages) {
    qsizetype size = 0;
    for (const QByteArray& message : messages)
        size += LongestHeader + message.size();
    QByteArray frames;
    frames.reserve(size);
    for (const QByteArray& message : messages) {
        frames.append(FinalTextFrame);
        // The length in 7 bits, or 126 and 16 bits, or 127 and 64 bits; the mask bit clear.
        const quint64 length = quint64(message.size());
        if (length < 126) {
            frames.append(char(length));
        } else if (length <= 0xFFFF) {
            frames.append(char(126));
            // A message of 300 bytes gets 126, then 0x01 0x2C.
            appendBigEndian(frames, length, 2);
        } else {
            frames.append(char(127));
            appendBigEndian(frames, length, 8);
        }
        frames.append(message);
    }
    return frames;
}

} // namespace relvano::web
