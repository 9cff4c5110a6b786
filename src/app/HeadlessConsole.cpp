/*
 * Writes console lines as UTF-8 to two stdio streams, with HeadlessConsole handing the sink it
 * builds to LineConsole.
 */
#include "HeadlessConsole.h"

namespace relvano::app {

namespace {

void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Without the flush, stdio may hold lines back when the stream is a pipe or file.
    std::fflush(stream);
}

} // namespace

StdioLines::StdioLines(std::FILE* out, std::FILE* err)
    : m_out(out)
    , m_err(err) {}

void StdioLines::writeOut(const QString& line) {
    writeLine(m_out, line);
}

void StdioLines::writeError(const QString& line) {
    writeLine(m_err, line);
}

HeadlessConsole::HeadlessConsole(std::FILE* out, std::FILE* err)
    : LineConsole(std::make_shared<StdioLines>(out, err)) {}

} // namespace relvano::app
