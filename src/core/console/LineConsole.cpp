/*
 * Stands in for the window by turning console calls into prefixed lines on one shared sink. Every
 * line passes through writeOut or writeError, which flatten it, so one call gives one line.
 */
#include "LineConsole.h"

namespace relvano::console {

LineConsole::LineConsole(std::shared_ptr<LineSink> sink)
    : m_sink(std::move(sink)) {}

QString LineConsole::flattenLines(QString text) {
    // The pairs go before the single characters: otherwise the one break in "a", CR LF, "b" would
    // show as two separators.
    text.replace(QStringLiteral("\n\r"), QStringLiteral(" / "));
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    text.replace(u'\n', QStringLiteral(" / "));
    text.replace(u'\r', QStringLiteral(" / "));
    return text;
}

foundation::MessageAnswer LineConsole::showMessage(const QString& title, const QString& text,
                                                   foundation::MessageIcon icon, foundation::MessageButtons buttons) {
    writeError(u"Prompt: " + title + u": " + text);
    // Returns at once, so the caller never waits for an operator.
    return buttons == foundation::MessageButtons::YesNo ? foundation::MessageAnswer::No : foundation::MessageAnswer::Ok;
}

void LineConsole::appendActivity(const QString& line) {
    writeOut(u"activity: " + line);
}

void LineConsole::setStatusText(int panel, const QString& text) {
    if (panel == 1)
        writeOut(u"status: " + text);
}

void LineConsole::showDownloadCell(const DownloadCell& cell) {
    writeOut(downloadLine(cell));
}

void LineConsole::showWaitingNotifications(qsizetype waiting) {
    writeOut(u"journal: " + QString::number(waiting) + u" waiting");
}

void LineConsole::tableFinished(const QString& stem, bool written, qint64 records, double seconds) {
    // A failed table's record count and time are left out of its line.
    if (!written) {
        writeOut(u"export: " + stem + u" failed");
        return;
    }
    // Three decimals always, so 1.5 seconds shows as 1.500.
    writeOut(u"export: " + stem + u' ' + QString::number(records) + u" rows " + QString::number(seconds, 'f', 3) +
             u" s");
}

void LineConsole::writeOut(const QString& line) const {
    m_sink->writeOut(flattenLines(line));
}

void LineConsole::writeError(const QString& line) const {
    m_sink->writeError(flattenLines(line));
}

} // namespace relvano::console
