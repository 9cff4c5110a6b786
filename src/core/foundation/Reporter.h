// The failure path of every operation: ReportError with the operation's module name.
#pragma once

#include <QString>
#include <QStringView>

namespace relvano::foundation {

class Log;
class OperatorPort;

// Report modes: a message box and the error log, the error log only; any other mode does nothing.
inline constexpr qint16 ReportBoxAndLog = 0;
inline constexpr qint16 ReportLogOnly = 1;

class Reporter {
public:
    Reporter(const Log& log, OperatorPort& console);

    // Mode 0: message box "Prompt " with the three lines joined by LF CR, then the error line,
    // stamped when the box was closed. Mode 1: the error line only. Other modes: nothing.
    void ReportError(QStringView module, qint32 number, QStringView description, qint16 mode) const;

    const Log& log() const { return m_log; }
    OperatorPort& console() const { return m_console; }

private:
    const Log& m_log;
    OperatorPort& m_console;
};

} // namespace relvano::foundation
