/*
 * Joins chunks into lines: an unfinished line waits in m_pending for the next feed.
 */
#include "MessageLineReader.h"

namespace relvano::console {

MessageLineReader::MessageLineReader(qsizetype limit)
    : m_limit(limit) {}

QList<MessageLineReader::Line> MessageLineReader::feed(const QByteArray& bytes) {
    QList<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!m_skipping) {
            m_pending.append(bytes.constData() + start, stop - start);
            // Reported at once, without waiting for the line end: with limit 4, "abcde" yields an
            // empty optional, its rest is dropped up to the LF, and a following "xy" line is read
            // normally.
            if (m_pending.size() > m_limit) {
                lines.append(std::nullopt);
                m_pending.clear();
                m_skipping = true;
            }
        }
        if (end < 0)
            break;
        if (!m_skipping && !m_pending.trimmed().isEmpty())
            lines.append(m_pending);
        m_pending.clear();
        m_skipping = false;
        start = end + 1;
    }
    return lines;
}

} // namespace relvano::console
