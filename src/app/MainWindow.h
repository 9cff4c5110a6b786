// The main window: five buttons, three stacked panes (devices, activity list, download console),
// the status bar with three panels, the image list and the tray icon.
#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <array>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace relvano::app {

class DevicePane;
class DownloadPane;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int ButtonCount = 5;
    static constexpr int PaneCount = 3;
    static constexpr int ImageCount = 8;
    // Status panel 2 when the window cannot hide: the desktop has no notification area.
    static constexpr char16_t NoTrayText[] = u"没有通知区域，窗口保持显示";

    explicit MainWindow(QWidget* parent = nullptr);

    // Caption of main button 0..4; empty text for another index.
    static QString buttonCaption(int index);

    // Buttons 0..2 show their pane, 3 asks for generation (generateRequested), 4 hides to the tray.
    void cmd_Main_Click(int index);
    // Hides the window behind a tray icon with the tip "Relvano". Without a notification area
    // the window stays visible and status panel 2 says why.
    void HideToTray();

    // The image list: images 1..8 from the given files; an empty or unreadable path gives an empty image.
    void setImages(const QList<QString>& iconPaths);
    // Image 1..8, or an empty icon.
    QIcon image(int number) const;
    // Window icon = image 1; status panels 1, 2, 3 get images 6, 7, 8.
    void applyWindowImages();

    void setStatusText(int panel, const QString& text);
    QString statusText(int panel) const;
    // The status bar's field of its own for the notifications that wait for the host: shown with
    // the count while it is not zero, hidden otherwise.
    void showWaitingNotifications(qsizetype waiting);
    QLabel* waitingField() const { return m_waiting; }
    // The status bar's field of a window attached to a running server: which folder's server it
    // shows, or that the connection is lost. Hidden in a window that runs the server itself.
    void showAttachment(const QString& text);
    QLabel* attachmentField() const { return m_attachment; }
    // Whether the buttons that act on the server can be used (an attached window greys them while
    // its server is away).
    void setOperable(bool operable);

    // Decides whether the tray can be used; by default, whether the desktop has a notification area.
    void setTrayAvailability(std::function<bool()> available) { m_trayAvailable = std::move(available); }

    QPushButton* cmd_Main(int index) const;
    QStackedWidget* fm_Maim() const { return m_panes; }
    DevicePane* devicePane() const { return m_devicePane; }
    QListWidget* List1() const { return m_activity; }
    DownloadPane* downloadPane() const { return m_downloadPane; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QLabel* statusPicture(int panel) const;

Q_SIGNALS:
    // Button 3 ("生成") was clicked.
    void generateRequested();
    // The window is being closed (close box, system, or close()); the server shuts down once.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    QWidget* makeStatusPanel(int panel);

    std::array<QPushButton*, ButtonCount> m_buttons{};
    QStackedWidget* m_panes;
    DevicePane* m_devicePane;
    QListWidget* m_activity;
    QLabel* m_waiting;
    QLabel* m_attachment;
    DownloadPane* m_downloadPane;
    std::array<QLabel*, 3> m_statusPictures{};
    std::array<QLabel*, 3> m_statusTexts{};
    std::array<QIcon, ImageCount> m_images;
    QSystemTrayIcon* m_tray;
    std::function<bool()> m_trayAvailable;
};

} // namespace relvano::app
