// The headless console: the Console port on standard error and standard output, for a server
// that runs without a window. Message boxes become "Prompt:" lines answered with their default.
#pragma once

#include "console/Console.h"

#include <QString>
#include <cstdio>

namespace relvano::app {

class HeadlessConsole : public console::Console {
public:
    // Writes to the given streams (UTF-8, flushed line by line); they must stay open.
    explicit HeadlessConsole(std::FILE* out = stdout, std::FILE* err = stderr);

    // "Prompt: <title>: <text>" on the error stream, line breaks shown as " / ". Answers OK, and
    // No to a Yes/No question.
    foundation::MessageAnswer showMessage(const QString& title, const QString& text, foundation::MessageIcon icon,
                                          foundation::MessageButtons buttons) override;
    // "activity: <line>" on the output stream.
    void appendActivity(const QString& line) override;
    void clearActivity() override;
    // "status: <text>" for panel 1; panels 2 and 3 only show pictures in the window.
    void setStatusText(int panel, const QString& text) override;
    void showDeviceViews(const devices::DeviceViewModel& model) override;
    void showPdaTree(const QList<devices::PdaNode>& nodes) override;
    void appendPdaNode(const devices::PdaNode& node) override;
    void setImages(const QList<QString>& iconPaths) override;
    void applyWindowImages() override;
    // "download: <row> <table> <state> <k>/<n>[ <reason>]" on the output stream.
    void showDownloadCell(const console::DownloadCell& cell) override;
    // "journal: <n> waiting" on standard output.
    void showWaitingNotifications(qsizetype waiting) override;
    // "export: <table> <rows> rows <seconds> s", or "export: <table> failed", on the output stream.
    void tableFinished(const QString& stem, bool written, qint64 records, double seconds) override;

    // What the window would show now, for the line commands.
    const devices::DeviceViewModel& deviceViews() const { return m_deviceViews; }
    const QList<devices::PdaNode>& pdaTree() const { return m_pdaTree; }

    // One line on the output or the error stream; line breaks inside it show as " / ".
    void writeOut(const QString& line) const;
    void writeError(const QString& line) const;

    // The text with every line break (LF CR, CR LF, LF or CR) shown as " / ".
    static QString flattenLines(QString text);

private:
    std::FILE* m_out;
    std::FILE* m_err;
    devices::DeviceViewModel m_deviceViews;
    QList<devices::PdaNode> m_pdaTree;
};

} // namespace relvano::app
