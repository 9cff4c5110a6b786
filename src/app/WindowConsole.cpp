#include "WindowConsole.h"

#include "DevicePane.h"
#include "DownloadPane.h"
#include "MainWindow.h"

#include <QListWidget>
#include <QMessageBox>

namespace relvano::app {

namespace {

QMessageBox::Icon toBoxIcon(console::MessageIcon icon) {
    switch (icon) {
    case console::MessageIcon::Information:
        return QMessageBox::Information;
    case console::MessageIcon::Question:
        return QMessageBox::Question;
    case console::MessageIcon::Warning:
        return QMessageBox::Warning;
    case console::MessageIcon::Critical:
        return QMessageBox::Critical;
    case console::MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

WindowConsole::WindowConsole(MainWindow& window)
    : m_window(window) {}

console::MessageAnswer WindowConsole::showMessage(const QString& title, const QString& text, console::MessageIcon icon,
                                                  console::MessageButtons buttons) {
    const bool question = buttons == console::MessageButtons::YesNo;
    // The failure reports break their lines as LF CR; the box shows each as one line break.
    QString shown = text;
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    QMessageBox box(toBoxIcon(icon), title, shown, question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    m_window.isVisible() ? &m_window : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(question ? QMessageBox::Yes : QMessageBox::Ok);
    const int answer = box.exec();
    if (!question)
        return console::MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? console::MessageAnswer::Yes : console::MessageAnswer::No;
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
    m_window.devicePane()->showDeviceViews(model, [this](int number) { return m_window.image(number); });
}

void WindowConsole::showPdaTree(const QList<devices::PdaNode>& nodes) {
    m_window.downloadPane()->showPdaTree(nodes, m_window.image(4));
}

void WindowConsole::setImages(const QList<QString>& iconPaths) {
    m_window.setImages(iconPaths);
}

void WindowConsole::applyWindowImages() {
    m_window.applyWindowImages();
}

} // namespace relvano::app
