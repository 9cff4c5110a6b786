/*
 * Builds the main window and turns its clicks into pane changes, signals or hiding. It holds no
 * server reference: generateRequested and closing carry requests out, while setters for texts,
 * images and operability bring state in. Buttons and panes count from 0, status panels and images
 * from 1, so the accessors check the range and shift by one where needed. The window and its tray
 * icon trade places: HideToTray shows the icon and hides the window, and onTrayActivated reverses
 * that.
 */
#include "MainWindow.h"

#include "DevicePane.h"
#include "DownloadPane.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace relvano::app {

namespace {

// The position is the number cmd_Main_Click receives, so reordering captions means changing its
// branches and setOperable as well.
constexpr std::array<const char16_t*, MainWindow::ButtonCount> ButtonCaptions{u"设备", u"信息", u"下载", u"生成",
                                                                              u"隐藏"};
constexpr int StatusPictureSize = 16;

QIcon loadIcon(const QString& path) {
    if (path.isEmpty())
        return {};
    // QIcon loads files on demand, so building one does not prove the file readable. Probing first
    // keeps isNull() dependable for the fallbacks in HideToTray and applyWindowImages.
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    return QIcon(path);
}

} // namespace

QString MainWindow::buttonCaption(int index) {
    if (index < 0 || index >= ButtonCount)
        return {};
    return QString::fromUtf16(ButtonCaptions[index]);
}

// The widgets start without a parent and gain one when added to a layout, the stack or the status
// bar, so Qt deletes them with the window.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_panes(new QStackedWidget)
    , m_devicePane(new DevicePane)
    , m_activity(new QListWidget)
    , m_waiting(new QLabel)
    , m_attachment(new QLabel)
    , m_downloadPane(new DownloadPane)
    , m_tray(new QSystemTrayIcon(this))
    , m_trayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {
    setWindowTitle(QStringLiteral("Relvano"));
    setObjectName(QStringLiteral("frmMain"));
    resize(900, 560);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* buttonRow = new QHBoxLayout;
    for (int index = 0; index < ButtonCount; ++index) {
        m_buttons[index] = new QPushButton(buttonCaption(index));
        m_buttons[index]->setObjectName(QStringLiteral("cmd_Main_%1").arg(index));
        buttonRow->addWidget(m_buttons[index]);
        connect(m_buttons[index], &QPushButton::clicked, this, [this, index] { cmd_Main_Click(index); });
    }
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);

    m_panes->setObjectName(QStringLiteral("fm_Maim"));
    m_activity->setObjectName(QStringLiteral("List1"));
    // The order of adding sets the pane numbers: 0 devices, 1 activity, 2 downloads, matching
    // buttons 0 to 2.
    m_panes->addWidget(m_devicePane);
    m_panes->addWidget(m_activity);
    m_panes->addWidget(m_downloadPane);
    m_panes->setCurrentIndex(0);
    layout->addWidget(m_panes, 1);
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("st_Main"));
    statusBar()->setSizeGripEnabled(false);
    // The stretch factors 3, 1 and 1 favour the first panel when the bar has width to share.
    statusBar()->addWidget(makeStatusPanel(1), 3);
    statusBar()->addWidget(makeStatusPanel(2), 1);
    statusBar()->addWidget(makeStatusPanel(3), 1);
    m_waiting->setObjectName(QStringLiteral("st_Main_journal"));
    m_waiting->setTextFormat(Qt::PlainText);
    // Waiting notifications mean the host is away: the field stands out, clear of the window's edge.
    m_waiting->setContentsMargins(6, 0, 8, 0);
    QFont bold = m_waiting->font();
    bold.setBold(true);
    m_waiting->setFont(bold);
    m_waiting->hide();
    statusBar()->addPermanentWidget(m_waiting);
    m_attachment->setObjectName(QStringLiteral("st_Main_attached"));
    m_attachment->setTextFormat(Qt::PlainText);
    m_attachment->setContentsMargins(6, 0, 8, 0);
    m_attachment->hide();
    statusBar()->addPermanentWidget(m_attachment);

    m_tray->setToolTip(QStringLiteral("Relvano"));
    connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::onTrayActivated);

    // Wide enough for every column of the device list.
    const QMargins margins = layout->contentsMargins();
    // For example, a pane hint of 1000 with margins of 9 on both sides gives 1018, which replaces
    // the 900 set above; a hint of 700 gives 718 and 900 stays.
    resize(std::max(width(), m_devicePane->sizeHint().width() + margins.left() + margins.right()), height());
}

// Panel must be 1 to 3, as it is used unchecked to index the arrays at panel - 1. The returned
// widget has no parent until the caller adds it to the status bar.
QWidget* MainWindow::makeStatusPanel(int panel) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("st_Main_panel%1").arg(panel));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(2, 0, 2, 0);
    m_statusPictures[panel - 1] = new QLabel;
    m_statusPictures[panel - 1]->setFixedSize(StatusPictureSize, StatusPictureSize);
    m_statusTexts[panel - 1] = new QLabel;
    m_statusTexts[panel - 1]->setTextFormat(Qt::PlainText); // texts may carry what a peer sent
    layout->addWidget(m_statusPictures[panel - 1]);
    layout->addWidget(m_statusTexts[panel - 1], 1);
    return widget;
}

QPushButton* MainWindow::cmd_Main(int index) const {
    return index >= 0 && index < ButtonCount ? m_buttons[index] : nullptr;
}

QLabel* MainWindow::statusPicture(int panel) const {
    return panel >= 1 && panel <= 3 ? m_statusPictures[panel - 1] : nullptr;
}

// Indexes below PaneCount (0 to 2) select a pane; an index outside 0 to 4 does nothing.
void MainWindow::cmd_Main_Click(int index) {
    if (index >= 0 && index < PaneCount)
        m_panes->setCurrentIndex(index);
    else if (index == 3)
        Q_EMIT generateRequested();
    else if (index == 4)
        HideToTray();
}

void MainWindow::HideToTray() {
    // The check runs at each attempt, so a notification area that appears later is used. An empty
    // function counts as no tray.
    if (!m_trayAvailable || !m_trayAvailable()) {
        // Hiding without a tray icon would lose the window for good.
        setStatusText(2, QString::fromUtf16(NoTrayText));
        return;
    }
    QIcon icon = windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon); // a tray icon needs a picture to be clicked
    m_tray->setIcon(icon);
    m_tray->setToolTip(QStringLiteral("Relvano"));
    m_tray->show();
    hide();
}

void MainWindow::onTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // A left or a right click brings the window back; other events on the icon are ignored.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context &&
        reason != QSystemTrayIcon::DoubleClick)
        return;
    // A double click can arrive as a Trigger and then a DoubleClick; the first hides the icon, so
    // the second stops here.
    if (!m_tray->isVisible())
        return;
    m_tray->hide();
    // showNormal also ends a minimized or maximized state, so a window hidden while maximized
    // returns at its normal size.
    showNormal();
    raise();
    activateWindow();
}

// value() yields an empty path past the end of the list, so three paths fill images 1 to 3 and
// clear 4 to 8. Nothing on screen changes until applyWindowImages runs.
void MainWindow::setImages(const QList<QString>& iconPaths) {
    for (int index = 0; index < ImageCount; ++index)
        m_images[index] = loadIcon(iconPaths.value(index));
}

QIcon MainWindow::image(int number) const {
    return number >= 1 && number <= ImageCount ? m_images[number - 1] : QIcon();
}

void MainWindow::applyWindowImages() {
    setWindowIcon(image(1));
    for (int panel = 1; panel <= 3; ++panel) {
        const QIcon picture = image(panel + 5);
        // The empty pixmap clears a picture left by an earlier call when the new image is missing.
        m_statusPictures[panel - 1]->setPixmap(picture.isNull() ? QPixmap()
                                                                : picture.pixmap(StatusPictureSize, StatusPictureSize));
    }
}

void MainWindow::setStatusText(int panel, const QString& text) {
    if (panel >= 1 && panel <= 3)
        m_statusTexts[panel - 1]->setText(text);
}

void MainWindow::showWaitingNotifications(qsizetype waiting) {
    m_waiting->setText(QStringLiteral("待通知: %1").arg(waiting));
    m_waiting->setToolTip(QStringLiteral("%1条上传通知正等待第三方程序").arg(waiting));
    m_waiting->setVisible(waiting > 0);
}

void MainWindow::showAttachment(const QString& text) {
    m_attachment->setText(text);
    m_attachment->setVisible(!text.isEmpty());
}

void MainWindow::setOperable(bool operable) {
    // Button 3 is the one whose click asks for generation; the pane buttons and hiding act on the
    // window alone and stay enabled.
    m_buttons[3]->setEnabled(operable);
    m_downloadPane->setOperable(operable);
}

QString MainWindow::statusText(int panel) const {
    return panel >= 1 && panel <= 3 ? m_statusTexts[panel - 1]->text() : QString();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_tray->hide();
    // Directly connected slots finish before the event is accepted. The signal goes out on each
    // close event, so a receiver must tolerate repeats, as ShutDown does with its done flag.
    Q_EMIT closing();
    event->accept();
}

} // namespace relvano::app
