/*
 * Shows on the main window what the core reports. Activity lines go into the window's list, while
 * device views, download cells and export progress are passed on to the pane or dialog that draws
 * them, so this class keeps no copy of what is shown. Boxes come in two kinds: showMessage() holds
 * its caller until the operator answers, showNotice() returns at once and leaves the box to delete
 * itself.
 */
#include "WindowConsole.h"

#include "DevicePane.h"
#include "DownloadPane.h"
#include "MainWindow.h"

#include <QListWidget>
#include <QMessageBox>

namespace relvano::app {

namespace {

// None leaves the switch and shares the final return with a value that no case names, so an
// unknown icon gives a box without one.
QMessageBox::Icon toBoxIcon(foundation::MessageIcon icon) {
    switch (icon) {
    case foundation::MessageIcon::Information:
        return QMessageBox::Information;
    case foundation::MessageIcon::Question:
        return QMessageBox::Question;
    case foundation::MessageIcon::Warning:
        return QMessageBox::Warning;
    case foundation::MessageIcon::Critical:
        return QMessageBox::Critical;
    case foundation::MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The failure reports break their lines as LF CR; a box shows each as one line break.
QString shownText(QString text) {
    // The pairs go before the lone CR: "a\n\rb" becomes "a\nb", whereas replacing CR first would
    // make it "a\n\nb" with an empty line. Two real breaks survive: "a\r\n\r\nb" ends as "a\n\nb".
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

WindowConsole::WindowConsole(MainWindow& window)
    : m_window(window)
    , m_exportProgress(window) {}

foundation::MessageAnswer WindowConsole::showMessage(const QString& title, const QString& text,
                                                     foundation::MessageIcon icon, foundation::MessageButtons buttons) {
    const bool question = buttons == foundation::MessageButtons::YesNo;
    QMessageBox box(toBoxIcon(icon), title, shownText(text),
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    m_window.isVisible() ? &m_window : nullptr);
    // Plain text, because the box would otherwise guess the format and could take a message
    // containing angle brackets for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(question ? QMessageBox::Yes : QMessageBox::Ok);
    // exec() runs an event loop of its own: timers, sockets and other events are still handled
    // while the caller waits here, so state may have changed by the time the answer returns.
    const int answer = box.exec();
    if (!question)
        return foundation::MessageAnswer::Ok;
    // Only an explicit Yes counts as consent; whatever else ends the box is No.
    return answer == QMessageBox::Yes ? foundation::MessageAnswer::Yes : foundation::MessageAnswer::No;
}

void WindowConsole::showNotice(const QString& title, const QString& text, foundation::MessageIcon icon) {
    // On the heap, because the box must live on after this method returns. WA_DeleteOnClose frees
    // it when the operator closes it, and a visible window, being its parent, frees it if the
    // window goes first.
    auto* box = new QMessageBox(toBoxIcon(icon), title, shownText(text), QMessageBox::Ok,
                                m_window.isVisible() ? &m_window : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setModal(false);
    box->show();
}

void WindowConsole::appendActivity(const QString& line) {
    QListWidget* list = m_window.List1();
    list->addItem(line);
    list->setCurrentRow(list->count() - 1); // selecting the new line scrolls it into view
}

void WindowConsole::clearActivity() {
    m_window.List1()->clear();
}

void WindowConsole::setStatusText(int panel, const QString& text) {
    m_window.setStatusText(panel, text);
}

void WindowConsole::showDeviceViews(const devices::DeviceViewModel& model) {
    // The pane is given a lookup by image number rather than the images, so it can pick one for
    // each thing it draws.
    m_window.devicePane()->showDeviceViews(model, [this](int number) { return m_window.image(number); });
}

void WindowConsole::showPdaTree(const QList<devices::PdaNode>& nodes) {
    m_window.downloadPane()->showPdaTree(nodes, m_window.image(4));
}

void WindowConsole::appendPdaNode(const devices::PdaNode& node) {
    // The same image number as in showPdaTree(), so that a node added later looks like those
    // already in the tree.
    m_window.downloadPane()->appendPdaNode(node, m_window.image(4));
}

void WindowConsole::showWaitingNotifications(qsizetype waiting) {
    m_window.showWaitingNotifications(waiting);
}

void WindowConsole::showDownloadCell(const console::DownloadCell& cell) {
    m_window.downloadPane()->showDownloadCell(cell);
}

void WindowConsole::exportStarted(int tableCount) {
    m_exportProgress.exportStarted(tableCount);
}

void WindowConsole::tableStarted(const QString& stem, int position) {
    m_exportProgress.tableStarted(stem, position);
}

void WindowConsole::recordsSoFar(const QString& stem, qint64 records) {
    m_exportProgress.recordsSoFar(stem, records);
}

void WindowConsole::exportFinished() {
    m_exportProgress.exportFinished();
}

void WindowConsole::setImages(const QList<QString>& iconPaths) {
    m_window.setImages(iconPaths);
}

void WindowConsole::applyWindowImages() {
    m_window.applyWindowImages();
}

} // namespace relvano::app
