// The console of a server without a window, as lines: message boxes become "Prompt:" lines on the
// error stream, answered with their default; activity, status panel 1, download cells, waiting
// notifications and the export's tables become lines on the output stream. The headless console
// writes them to standard output and error; a client's command gets those of its own run.
#pragma once

#include "console/Console.h"
#include "console/LineSink.h"

#include <memory>

namespace relvano::console {

class LineConsole : public Console {
public:
    explicit LineConsole(std::shared_ptr<LineSink> sink);

    // "Prompt: <title>: <text>" on the error stream. Answers OK, and No to a Yes/No question.
    foundation::MessageAnswer showMessage(const QString& title, const QString& text, foundation::MessageIcon icon,
                                          foundation::MessageButtons buttons) override;
    // "activity: <line>".
    void appendActivity(const QString& line) override;
    void clearActivity() override {}
    // "status: <text>" for panel 1; panels 2 and 3 only show pictures in the window.
    void setStatusText(int panel, const QString& text) override;
    void showDeviceViews(const devices::DeviceViewModel& model) override {}
    void showPdaTree(const QList<devices::PdaNode>& nodes) override {}
    void appendPdaNode(const devices::PdaNode& node) override {}
    void setImages(const QList<QString>& iconPaths) override {}
    void applyWindowImages() override {}
    // "download: <row> <table> <state> <k>/<n>[ <reason>]".
    void showDownloadCell(const DownloadCell& cell) override;
    // "journal: <n> waiting".
    void showWaitingNotifications(qsizetype waiting) override;
    // "export: <table> <rows> rows <seconds> s", or "export: <table> failed".
    void tableFinished(const QString& stem, bool written, qint64 records, double seconds) override;

    // One line on the output or the error stream; line breaks inside it show as " / ", so that
    // whatever a peer put into it (a login name, a file name) stays one line.
    void writeOut(const QString& line) const;
    void writeError(const QString& line) const;

    // The text with every line break (LF CR, CR LF, LF or CR) shown as " / ".
    static QString flattenLines(QString text);

    // Where the lines go, for the line commands that write beside the console.
    const std::shared_ptr<LineSink>& sink() const { return m_sink; }

private:
    std::shared_ptr<LineSink> m_sink;
};

} // namespace relvano::console
