// Where the lines of the headless console go: its standard output and error, or what a client of
// the running server is sent back for its command.
#pragma once

#include <QString>
#include <QStringList>

namespace relvano::console {

class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void writeOut(const QString& line) = 0;
    virtual void writeError(const QString& line) = 0;
};

// Keeps the lines, for a reply.
class CollectedLines : public LineSink {
public:
    void writeOut(const QString& line) override { out.append(line); }
    void writeError(const QString& line) override { err.append(line); }

    QStringList out;
    QStringList err;
};

} // namespace relvano::console
