#include "HeadlessConsole.h"

namespace relvano::app {

namespace {

void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

HeadlessConsole::HeadlessConsole(std::FILE* out, std::FILE* err)
    : m_out(out)
    , m_err(err) {}

QString HeadlessConsole::flattenLines(QString text) {
    text.replace(QStringLiteral("\n\r"), QStringLiteral(" / "));
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    text.replace(u'\n', QStringLiteral(" / "));
    text.replace(u'\r', QStringLiteral(" / "));
    return text;
}

foundation::MessageAnswer HeadlessConsole::showMessage(const QString& title, const QString& text,
                                                       foundation::MessageIcon icon,
                                                       foundation::MessageButtons buttons) {
    writeError(u"Prompt: " + flattenLines(title) + u": " + flattenLines(text));
    return buttons == foundation::MessageButtons::YesNo ? foundation::MessageAnswer::No : foundation::MessageAnswer::Ok;
}

void HeadlessConsole::appendActivity(const QString& line) {
    writeOut(u"activity: " + flattenLines(line));
}

void HeadlessConsole::clearActivity() {}

void HeadlessConsole::setStatusText(int panel, const QString& text) {
    if (panel == 1)
        writeOut(u"status: " + flattenLines(text));
}

void HeadlessConsole::showDeviceViews(const devices::DeviceViewModel& model) {
    m_deviceViews = model;
}

void HeadlessConsole::showPdaTree(const QList<devices::PdaNode>& nodes) {
    m_pdaTree = nodes;
}

void HeadlessConsole::appendPdaNode(const devices::PdaNode& node) {
    m_pdaTree.append(node);
}

void HeadlessConsole::showDownloadCell(const console::DownloadCell& cell) {
    writeOut(console::downloadLine(cell));
}

void HeadlessConsole::showWaitingNotifications(qsizetype waiting) {
    writeOut(u"journal: " + QString::number(waiting) + u" waiting");
}

void HeadlessConsole::tableFinished(const QString& stem, bool written, qint64 records, double seconds) {
    if (!written) {
        writeOut(u"export: " + stem + u" failed");
        return;
    }
    writeOut(u"export: " + stem + u' ' + QString::number(records) + u" rows " + QString::number(seconds, 'f', 3) +
             u" s");
}

void HeadlessConsole::setImages(const QList<QString>& iconPaths) {}

void HeadlessConsole::applyWindowImages() {}

// Every entry stays one line, whatever a peer put into it (a login name, a file name), so that
// nobody reading the streams can be handed a line the server did not write.
void HeadlessConsole::writeOut(const QString& line) const {
    writeLine(m_out, flattenLines(line));
}

void HeadlessConsole::writeError(const QString& line) const {
    writeLine(m_err, flattenLines(line));
}

} // namespace relvano::app
