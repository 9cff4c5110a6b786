// The headless console: the console's lines on standard output and standard error, for a server
// that runs without a window. Message boxes become "Prompt:" lines answered with their default.
#pragma once

#include "console/LineConsole.h"
#include "console/LineSink.h"

#include <QString>
#include <cstdio>

namespace relvano::app {

// Lines on two stdio streams, UTF-8, flushed line by line.
class StdioLines : public console::LineSink {
public:
    // The streams must stay open.
    StdioLines(std::FILE* out, std::FILE* err);
    void writeOut(const QString& line) override;
    void writeError(const QString& line) override;

private:
    std::FILE* m_out;
    std::FILE* m_err;
};

class HeadlessConsole : public console::LineConsole {
public:
    // Writes to the given streams; they must stay open.
    explicit HeadlessConsole(std::FILE* out = stdout, std::FILE* err = stderr);
};

} // namespace relvano::app
