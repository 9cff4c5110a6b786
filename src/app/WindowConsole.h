// The Console port on the Qt main window: message boxes, activity list, status panels, device
// views, the PDA tree, the download grid, the export's progress and the image list.
#pragma once

#include "ExportProgressDialog.h"
#include "console/Console.h"

namespace relvano::app {

class MainWindow;

class WindowConsole : public console::Console {
public:
    // The window must outlive the console.
    explicit WindowConsole(MainWindow& window);

    // A modal QMessageBox over the window (or on its own while the window is hidden).
    foundation::MessageAnswer showMessage(const QString& title, const QString& text, foundation::MessageIcon icon,
                                          foundation::MessageButtons buttons) override;
    void appendActivity(const QString& line) override;
    void clearActivity() override;
    void setStatusText(int panel, const QString& text) override;
    void showDeviceViews(const devices::DeviceViewModel& model) override;
    void showPdaTree(const QList<devices::PdaNode>& nodes) override;
    void appendPdaNode(const devices::PdaNode& node) override;
    void setImages(const QList<QString>& iconPaths) override;
    void applyWindowImages() override;
    void showDownloadCell(const console::DownloadCell& cell) override;
    void showWaitingNotifications(qsizetype waiting) override;
    // The progress dialog of "生成".
    void exportStarted(int tableCount) override;
    void tableStarted(const QString& stem, int position) override;
    void recordsSoFar(const QString& stem, qint64 records) override;
    void exportFinished() override;

    // A box that does not wait for its answer, over the window: what a server the window is
    // attached to showed (and answered there), or why a command sent to it was refused.
    void showNotice(const QString& title, const QString& text, foundation::MessageIcon icon);

    const ExportProgressDialog& exportProgress() const { return m_exportProgress; }

private:
    MainWindow& m_window;
    ExportProgressDialog m_exportProgress;
};

} // namespace relvano::app
