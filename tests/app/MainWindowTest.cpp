// The main window clicked through on the offscreen platform: panes, the download console with
// its checks and its SendFile order (through the real server and a fake radio), the "生成"
// question, the tray. Also renders each pane into a PNG under the build folder for a person to see.
#include "MainWindow.h"
#include "DevicePane.h"
#include "QtTranslation.h"
#include "DownloadPane.h"
#include "WindowConsole.h"
#include "WindowWiring.h"
#include "console/Server.h"
#include "foundation/Gbk.h"
#include "support/FakeRadioControl.h"
#include "support/TempAppFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>

using namespace relvano;
using namespace Qt::StringLiterals;

namespace {

// One line of the device text table: number, type, name, address, state, login user.
QByteArray deviceLine(int number, int type, const char* name, int address) {
    return QByteArray::number(number).leftJustified(4, ' ') + QByteArray::number(type).leftJustified(4, ' ') +
           QByteArray(name).leftJustified(6, ' ') + QByteArray::number(address).leftJustified(6, ' ') + "1 " +
           QByteArray(20, ' ') + "\r\n";
}

// Answers the next modal message box with the given button, once it is up.
void answerNextMessageBox(QMessageBox::StandardButton button, QString* seenTitle, QString* seenText) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, seenTitle, seenText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *seenTitle = box->windowTitle();
        *seenText = box->text();
        poll->stop();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void captionsAndLayout();
    void buttonsSwitchPanes();
    void selectAllAndCounter();
    void downloadSendsPdaByPdaThenTableByTable();
    void broadcastSendsCheckedTablesToEveryNode();
    void nothingCheckedSendsNothing();
    void generateQuestionAnsweredNoThenYes();
    void hideToTrayAndBackOnLeftOrRightClick();
    void withoutNotificationAreaTheWindowStays();
    void closingIsSignalled();
    void rendersEveryPane();
    void generateQuestionHasChineseButtons();

private:
    void check(const QStringList& pdaTexts, const QList<int>& tables);
    QList<testing::FakeRadioControl::QueuedFrame> downloadFrames() const;

    std::unique_ptr<testing::TempAppFolder> m_folder;
    std::unique_ptr<app::MainWindow> m_window;
    std::unique_ptr<app::WindowConsole> m_console;
    std::unique_ptr<console::Server> m_server;
    testing::FakeRadioControl* m_radio = nullptr;
};

void MainWindowTest::init() {
    m_folder = std::make_unique<testing::TempAppFolder>();
    m_folder->writeFile(u"MainSet.ini"_s,
                        "[NotifyMode]\r\nMode=\r\n[Protocol]\r\nMode=\r\n[DeviceSave]\r\nMode=TXT\r\n");
    m_folder->writeFile(u"TXT/设备表.TXT"_s, deviceLine(0, 0, "CD", 0) + deviceLine(1, 1, "RD", 11) +
                                                 deviceLine(3, 3, "PDA", 30) + deviceLine(5, 3, "PDA", 50) +
                                                 deviceLine(7, 3, "PDA", 70) + deviceLine(4, 9, "", 300));
    for (int index = 0; index < console::DownloadConsole::TableCount; ++index) {
        // Each data file names its table, so a frame tells which file it carries.
        m_folder->writeFile(u"TXT/"_s + console::DownloadConsole::tableCaption(index) + u".TXT"_s,
                            "table " + QByteArray::number(index));
    }
    for (int number = 1; number <= 8; ++number) {
        QFile icon(QStringLiteral(RELVANO_SOURCE_DIR "/appdir/PIC/%1.ICO").arg(number));
        QVERIFY(icon.open(QIODevice::ReadOnly));
        m_folder->writeFile(u"PIC/%1.ICO"_s.arg(number), icon.readAll());
    }

    m_window = std::make_unique<app::MainWindow>();
    m_console = std::make_unique<app::WindowConsole>(*m_window);
    m_server = std::make_unique<console::Server>(foundation::AppFolder(m_folder->dir.path()), m_folder->clock,
                                                 *m_console, foundation::EventPump(), [this](foundation::Foundation&) {
                                                     auto radio = std::make_unique<testing::FakeRadioControl>();
                                                     m_radio = radio.get();
                                                     return radio;
                                                 });
    app::connectWindow(*m_window, *m_server);
    m_server->Form_Load(QString());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void MainWindowTest::cleanup() {
    m_server->Form_Unload();
    m_server.reset();
    m_console.reset();
    m_window.reset();
    m_folder.reset();
}

void MainWindowTest::check(const QStringList& pdaTexts, const QList<int>& tables) {
    QTreeWidget* tree = m_window->downloadPane()->tv_PDA();
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        if (pdaTexts.contains(item->text(0).trimmed()))
            item->setCheckState(0, Qt::Checked);
    }
    for (int index : tables)
        m_window->downloadPane()->chk_TXT(index)->click();
}

QList<testing::FakeRadioControl::QueuedFrame> MainWindowTest::downloadFrames() const {
    QList<testing::FakeRadioControl::QueuedFrame> frames;
    for (const auto& frame : m_radio->frames) {
        if (frame.bytes.startsWith('\x04'))
            frames.append(frame);
    }
    return frames;
}

void MainWindowTest::captionsAndLayout() {
    QCOMPARE(m_window->windowTitle(), u"Relvano"_s);
    const QStringList captions{u"设备"_s, u"信息"_s, u"下载"_s, u"生成"_s, u"隐藏"_s};
    for (int index = 0; index < 5; ++index)
        QCOMPARE(m_window->cmd_Main(index)->text(), captions[index]);
    QCOMPARE(m_window->fm_Maim()->count(), 3);
    QVERIFY(!m_window->windowIcon().isNull());
    for (int panel = 1; panel <= 3; ++panel)
        QVERIFY(!m_window->statusPicture(panel)->pixmap().isNull());

    QTreeWidget* list = m_window->devicePane()->lv_Device();
    const QStringList headers{u"设备"_s, u"设备类型"_s, u"设备编号"_s, u"设备地址"_s, u"状态"_s, u"登录用户"_s};
    const QList<int> twips{2117, 1942, 1942, 1940, 1766, 2117};
    QCOMPARE(list->columnCount(), 6);
    for (int column = 0; column < 6; ++column) {
        QCOMPARE(list->headerItem()->text(column), headers[column]);
        QCOMPARE(list->columnWidth(column), (twips[column] * list->logicalDpiX() + 720) / 1440);
    }
    // The store's six devices, PDA 7 at address 70 among them.
    QCOMPARE(list->topLevelItemCount(), 6);
    const QTreeWidgetItem* pda7 = list->topLevelItem(4);
    QCOMPARE(pda7->text(0), u"PDA7"_s);
    QCOMPARE(pda7->text(3), u"0046"_s);
    QTreeWidget* tree = m_window->devicePane()->tv_Device();
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(tree->topLevelItem(2)->text(0), u"PDA"_s);
    QCOMPARE(tree->topLevelItem(2)->childCount(), 3);
    QCOMPARE(tree->topLevelItem(3)->child(0)->text(0), u"4"_s);

    app::DownloadPane* pane = m_window->downloadPane();
    QCOMPARE(pane->lblPDACount()->text(), u"选中:0个"_s);
    QCOMPARE(pane->chk_All()->text(), u"全选"_s);
    QCOMPARE(pane->cmd_Download()->text(), u"下载"_s);
    QCOMPARE(pane->cmd_Broadcast()->text(), u"广播下载"_s);
    for (int index = 0; index < 8; ++index) {
        QCOMPARE(pane->chk_TXT(index)->text(), console::DownloadConsole::tableCaption(index));
        QVERIFY(!pane->chk_TXT(index)->isChecked());
    }
    QTableWidget* grid = pane->MSHFG_View();
    QCOMPARE(grid->columnCount(), 9);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), u"PDA"_s);
    QCOMPARE(grid->horizontalHeaderItem(7)->text(), u"退菜理由"_s);
    QCOMPARE(grid->columnWidth(0), (900 * grid->logicalDpiX() + 720) / 1440);
    QCOMPARE(grid->columnWidth(8), (800 * grid->logicalDpiX() + 720) / 1440);
    // The PDA tree: the three PDAs in store order, with the text table's node texts.
    QTreeWidget* pdas = pane->tv_PDA();
    QCOMPARE(pdas->topLevelItemCount(), 3);
    QCOMPARE(pdas->topLevelItem(0)->text(0), u"3  "_s);
    QCOMPARE(pdas->topLevelItem(2)->data(0, Qt::UserRole).toString(), u"3_7  "_s);
    QCOMPARE(m_window->statusText(1), u"设备初始化成功！"_s);
}

void MainWindowTest::buttonsSwitchPanes() {
    for (int index : {2, 1, 0, 2}) {
        QTest::mouseClick(m_window->cmd_Main(index), Qt::LeftButton);
        QCOMPARE(m_window->fm_Maim()->currentIndex(), index);
        for (int pane = 0; pane < 3; ++pane)
            QCOMPARE(m_window->fm_Maim()->widget(pane)->isVisible(), pane == index);
    }
}

void MainWindowTest::selectAllAndCounter() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    app::DownloadPane* pane = m_window->downloadPane();
    QTreeWidget* tree = pane->tv_PDA();

    pane->chk_All()->click();
    for (int row = 0; row < 3; ++row)
        QCOMPARE(tree->topLevelItem(row)->checkState(0), Qt::Checked);
    QCOMPARE(pane->lblPDACount()->text(), u"选中:3个"_s);

    tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(pane->lblPDACount()->text(), u"选中:2个"_s);
    QVERIFY(pane->chk_All()->isChecked());

    pane->chk_All()->click();
    for (int row = 0; row < 3; ++row)
        QCOMPARE(tree->topLevelItem(row)->checkState(0), Qt::Unchecked);
    QCOMPARE(pane->lblPDACount()->text(), u"选中:0个"_s);
}

void MainWindowTest::downloadSendsPdaByPdaThenTableByTable() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    check({u"5"_s, u"7"_s}, {1, 6});
    QCOMPARE(m_window->downloadPane()->lblPDACount()->text(), u"选中:2个"_s);
    QTest::mouseClick(m_window->downloadPane()->cmd_Download(), Qt::LeftButton);

    const auto frames = downloadFrames();
    QCOMPARE(frames.size(), 4);
    const QList<std::tuple<int, int, QByteArray>> expected{
        {50, 5, "table 1"}, {50, 5, "table 6"}, {70, 7, "table 1"}, {70, 7, "table 6"}};
    for (int i = 0; i < 4; ++i) {
        const auto& [address, pda, content] = expected[i];
        QCOMPARE(frames[i].networkAddress, address);
        QCOMPARE(int(quint8(frames[i].bytes.at(1))), pda);
        QCOMPARE(frames[i].bytes.mid(7), content);
    }
}

void MainWindowTest::broadcastSendsCheckedTablesToEveryNode() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    check({u"3"_s}, {7, 0});
    QTest::mouseClick(m_window->downloadPane()->cmd_Broadcast(), Qt::LeftButton);

    const auto frames = downloadFrames();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0].bytes.mid(7), QByteArray("table 0"));
    QCOMPARE(frames[1].bytes.mid(7), QByteArray("table 7"));
    for (const auto& frame : frames) {
        QCOMPARE(frame.networkAddress, 0xFFFF);
        QCOMPARE(frame.bytes.at(1), '\0');
    }
}

void MainWindowTest::nothingCheckedSendsNothing() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    check({u"5"_s}, {});
    QTest::mouseClick(m_window->downloadPane()->cmd_Download(), Qt::LeftButton);
    QTest::mouseClick(m_window->downloadPane()->cmd_Broadcast(), Qt::LeftButton);
    m_window->downloadPane()->tv_PDA()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    check({}, {0});
    QTest::mouseClick(m_window->downloadPane()->cmd_Download(), Qt::LeftButton);
    QVERIFY(downloadFrames().isEmpty());
}

void MainWindowTest::generateQuestionAnsweredNoThenYes() {
    int runs = 0;
    m_server->setExportRunner([&runs](foundation::Foundation&) {
        ++runs;
        return true;
    });
    QString title;
    QString text;
    answerNextMessageBox(QMessageBox::No, &title, &text);
    QTest::mouseClick(m_window->cmd_Main(3), Qt::LeftButton);
    QCOMPARE(title, u"提示"_s);
    QCOMPARE(text, u"是否要重新生成TXT数据?"_s);
    QCOMPARE(runs, 0);

    answerNextMessageBox(QMessageBox::Yes, &title, &text);
    QTest::mouseClick(m_window->cmd_Main(3), Qt::LeftButton);
    QCOMPARE(runs, 1);
}

void MainWindowTest::hideToTrayAndBackOnLeftOrRightClick() {
    m_window->setTrayAvailability([] { return true; });
    QSystemTrayIcon* tray = m_window->trayIcon();
    for (auto click : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context}) {
        QTest::mouseClick(m_window->cmd_Main(4), Qt::LeftButton);
        QVERIFY(!m_window->isVisible());
        QVERIFY(tray->isVisible());
        QCOMPARE(tray->toolTip(), u"Relvano"_s);
        QVERIFY(!tray->icon().isNull());

        Q_EMIT tray->activated(QSystemTrayIcon::MiddleClick); // not a left or right click
        QVERIFY(!m_window->isVisible());

        Q_EMIT tray->activated(click);
        QVERIFY(m_window->isVisible());
        QVERIFY(!tray->isVisible());
    }
}

void MainWindowTest::withoutNotificationAreaTheWindowStays() {
    m_window->setTrayAvailability([] { return false; });
    QTest::mouseClick(m_window->cmd_Main(4), Qt::LeftButton);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->trayIcon()->isVisible());
    QCOMPARE(m_window->statusText(2), QString::fromUtf16(app::MainWindow::NoTrayText));
}

void MainWindowTest::closingIsSignalled() {
    QSignalSpy closing(m_window.get(), &app::MainWindow::closing);
    m_window->close();
    QCOMPARE(closing.size(), 1);
    QVERIFY(!m_window->isVisible());
}

void MainWindowTest::rendersEveryPane() {
    for (int line = 1; line <= 6; ++line)
        m_server->foundation().activity.Set_List1(u"09:05:%1 接收数据: A00500010003"_s.arg(line, 2, 10, QChar(u'0')));
    m_window->setStatusText(1, u"下载的文件大小为：1234字节"_s);
    m_window->downloadPane()->chk_All()->click();
    m_window->downloadPane()->chk_TXT(1)->setChecked(true);
    m_window->resize(900, 560);

    const QString folder = QStringLiteral(RELVANO_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    for (int pane = 0; pane < 3; ++pane) {
        QTest::mouseClick(m_window->cmd_Main(pane), Qt::LeftButton);
        const QPixmap picture = m_window->grab();
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(folder + u"/pane-%1.png"_s.arg(pane)));
    }
}

// Qt's own button texts in Chinese, as the program loads them; the box is saved as a picture too.
void MainWindowTest::generateQuestionHasChineseButtons() {
    QTranslator* chinese = app::installQtChineseTexts(*qApp);
    QVERIFY2(chinese, "Qt's Chinese translation qtbase_zh_CN is missing (package qt6-translations-l10n)");
    m_server->setExportRunner([](foundation::Foundation&) { return true; });
    QString yes;
    QString no;
    QPixmap picture;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        picture = box->grab();
        box->button(QMessageBox::No)->click();
    });
    QTest::mouseClick(m_window->cmd_Main(3), Qt::LeftButton);
    QCoreApplication::removeTranslator(chinese);
    QVERIFY2(yes.startsWith(u"是"_s), qPrintable(yes));
    QVERIFY2(no.startsWith(u"否"_s), qPrintable(no));
    const QString folder = QStringLiteral(RELVANO_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(picture.save(folder + u"/generate-question.png"_s));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
