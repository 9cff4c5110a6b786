#include "AttachedWindow.h"

#include "DownloadPane.h"
#include "MainWindow.h"
#include "WindowConsole.h"
#include "console/ConsoleMessages.h"
#include "console/ConsoleSocket.h"
#include "console/DownloadConsole.h"
#include "console/Server.h"
#include "foundation/AppFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace relvano::app {

namespace {

// The server's messages are its own; a device list of many devices is long, and no line of a
// server runs beyond this.
constexpr qsizetype ServerMessageLimit = 64 * 1024 * 1024;

QString socketPathOf(const QString& folder) {
    return console::ConsoleSocket::path(foundation::AppFolder(folder));
}

QString numberList(const QList<int>& numbers) {
    QStringList texts;
    for (int number : numbers)
        texts.append(QString::number(number));
    return texts.join(u',');
}

// The PDA numbers of ticked tree nodes, read as the server reads them: a node that is no PDA number
// is left out rather than sent as PDA 0.
QList<int> pdaNumbersOf(const QStringList& pdaNodeTexts) {
    QList<int> pdas;
    for (const QString& text : pdaNodeTexts) {
        if (const std::optional<qint16> number = console::DownloadConsole::pdaNumberOfNode(text))
            pdas.append(*number);
    }
    return pdas;
}

} // namespace

AttachedWindow::AttachedWindow(MainWindow& window, WindowConsole& console, QString folder, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_console(console)
    , m_folder(std::move(folder))
    , m_feed(console)
    , m_reader(ServerMessageLimit) {
    m_feed.setPromptHandler([this](const QString& title, const QString& text, foundation::MessageIcon icon) {
        m_console.showNotice(title, text, icon);
    });
    m_retry.setInterval(RetryMilliseconds);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &AttachedWindow::connectNow);
    connect(&m_socket, &QLocalSocket::connected, this, &AttachedWindow::connected);
    connect(&m_socket, &QLocalSocket::disconnected, this, &AttachedWindow::lost);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this] {
        if (m_socket.state() != QLocalSocket::ConnectedState)
            lost();
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, &AttachedWindow::readMessages);

    connect(&m_window, &MainWindow::generateRequested, this, &AttachedWindow::generate);
    connect(m_window.downloadPane(), &DownloadPane::downloadRequested, this, &AttachedWindow::download);
    connect(m_window.downloadPane(), &DownloadPane::broadcastRequested, this, &AttachedWindow::broadcast);
    connect(m_window.downloadPane(), &DownloadPane::resendRequested, this, &AttachedWindow::resend);
    connect(m_window.downloadPane(), &DownloadPane::updateRequested, this, &AttachedWindow::update);
}

// The socket goes after the timer and signals disconnected as it goes: lost() must not run on an
// object half destroyed (the sanitizer suite caught it touching the timer).
AttachedWindow::~AttachedWindow() {
    m_socket.disconnect(this);
}

bool AttachedWindow::serverAnswers(const QString& folder, int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QLocalSocket probe;
        probe.connectToServer(socketPathOf(folder));
        if (probe.waitForConnected(500))
            return true;
        if (waited.elapsed() >= milliseconds)
            return false;
        QThread::msleep(200);
    }
}

QString AttachedWindow::attachedText(const QString& folder) {
    return u"已连接服务器: " + folder;
}

QString AttachedWindow::lostText(const QString& folder) {
    return u"与服务器的连接已断开，正在重新连接: " + folder;
}

void AttachedWindow::start() {
    // The pictures come from the folder's PIC/ as the server's own window loads them.
    QList<QString> images;
    for (int number = 1; number <= MainWindow::ImageCount; ++number) {
        const QString path = foundation::AppFolder(m_folder).path(QStringLiteral("PIC/%1.ICO").arg(number));
        images.append(QFile::exists(path) ? path : QString());
    }
    m_window.setImages(images);
    m_window.applyWindowImages();
    m_window.setOperable(false);
    m_window.showAttachment(lostText(m_folder));
    connectNow();
}

void AttachedWindow::connectNow() {
    if (m_socket.state() != QLocalSocket::UnconnectedState)
        return;
    m_reader = console::MessageLineReader(ServerMessageLimit);
    m_socket.connectToServer(socketPathOf(m_folder));
}

void AttachedWindow::connected() {
    m_window.showAttachment(attachedText(m_folder));
    m_window.setOperable(true);
}

void AttachedWindow::lost() {
    m_window.setOperable(false);
    m_window.showAttachment(lostText(m_folder));
    if (!m_retry.isActive())
        m_retry.start();
}

void AttachedWindow::readMessages() {
    for (const console::MessageLineReader::Line& line : m_reader.feed(m_socket.readAll())) {
        if (!line)
            continue;
        if (const std::optional<console::CommandReply> reply = console::readReply(*line)) {
            // What the server refused is the operator's to know; the rest shows in the panes.
            if (!reply->ok && !reply->err.isEmpty())
                m_console.showNotice(QStringLiteral("提示"), reply->err.join(u'\n'), foundation::MessageIcon::Warning);
            // update ends with its sum, which the pane shows beside its button.
            static const QRegularExpression updateSum(QStringLiteral("^update: (\\d+) queued, (\\d+) unchanged$"));
            if (const QRegularExpressionMatch sum = updateSum.match(reply->out.value(reply->out.size() - 1));
                reply->ok && sum.hasMatch())
                m_window.downloadPane()->showUpdateResult(sum.captured(1).toInt(), sum.captured(2).toInt());
            continue;
        }
        m_feed.receive(*line);
    }
}

void AttachedWindow::send(const QString& line) {
    if (m_socket.state() != QLocalSocket::ConnectedState)
        return; // the buttons are greyed meanwhile
    m_socket.write(console::message::command(m_nextId++, line) + '\n');
}

void AttachedWindow::generate() {
    // The question is asked here, where the operator is; the server runs the export without it.
    const foundation::MessageAnswer answer = m_console.showMessage(
        QString::fromUtf16(console::Server::GenerateTitle), QString::fromUtf16(console::Server::GenerateQuestion),
        foundation::MessageIcon::Information, foundation::MessageButtons::YesNo);
    if (answer == foundation::MessageAnswer::Yes)
        send(QStringLiteral("generate"));
}

void AttachedWindow::download(const QStringList& pdaNodeTexts, const QList<int>& tables) {
    const QList<int> pdas = pdaNumbersOf(pdaNodeTexts);
    // Nothing ticked sends nothing, as in a window that runs the server itself.
    if (!pdas.isEmpty() && !tables.isEmpty())
        send(u"download " + numberList(pdas) + u' ' + numberList(tables));
}

void AttachedWindow::broadcast(const QList<int>& tables) {
    if (!tables.isEmpty())
        send(u"broadcast " + numberList(tables));
}

void AttachedWindow::update(const QStringList& pdaNodeTexts) {
    const QList<int> pdas = pdaNumbersOf(pdaNodeTexts);
    // Nothing ticked sends nothing: update without PDAs would mean all of them.
    if (pdas.isEmpty())
        m_window.downloadPane()->showUpdateResult(0, 0);
    else
        send(u"update " + numberList(pdas));
}

void AttachedWindow::resend(const QStringList& rowLabels) {
    if (rowLabels.isEmpty()) {
        send(QStringLiteral("resend"));
        return;
    }
    QList<int> pdas;
    for (const QString& label : rowLabels) {
        if (label.startsWith(u"PDA "))
            pdas.append(label.mid(4).toInt());
    }
    // The line command takes PDAs; the broadcast row's failed tables go again with all of them.
    if (pdas.size() < rowLabels.size())
        m_console.showNotice(QStringLiteral("提示"), QStringLiteral("广播行失败的表请用“重发全部失败的表”重发"),
                             foundation::MessageIcon::Information);
    if (!pdas.isEmpty())
        send(u"resend " + numberList(pdas));
}

} // namespace relvano::app
