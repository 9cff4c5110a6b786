// Cuts what a client sends over the console socket into its messages, one a line (LF ends it).
// A line longer than the limit is not kept: it is taken as one message too long, and the
// rest of it, however long, is thrown away, so that no client can make the server hold more.
#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace relvano::console {

class MessageLineReader {
public:
    // limit: the longest line kept (the console's message limit; smaller in tests).
    explicit MessageLineReader(qsizetype limit);

    // One message: its bytes without the line end, or nothing for a line too long.
    using Line = std::optional<QByteArray>;

    // The lines the bytes complete, in order; blank lines are skipped.
    QList<Line> feed(const QByteArray& bytes);

    // Bytes kept of an unfinished line.
    qsizetype pending() const { return m_pending.size(); }

private:
    qsizetype m_limit;
    QByteArray m_pending;
    bool m_skipping = false; // in the rest of a line too long, which was answered already
};

} // namespace relvano::console
