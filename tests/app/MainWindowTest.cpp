// The main window clicked through on the offscreen platform: panes, the download console with
// its checks and its SendFile order (through the real server and a fake radio), the download grid
// and resending failed tables, the "生成" question, the tray. Also renders each pane into a PNG
// under the build folder for a person to see.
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

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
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
    // The fields are padded to fixed widths of 4, 4, 6 and 6 characters. An empty name still takes
    // its six blanks, so the address stays in its column.
    return QByteArray::number(number).leftJustified(4, ' ') + QByteArray::number(type).leftJustified(4, ' ') +
           QByteArray(name).leftJustified(6, ' ') + QByteArray::number(address).leftJustified(6, ' ') + "1 " +
           QByteArray(20, ' ') + "\r\n";
}

// Answers the next modal message box with the given button, once it is up.
void answerNextMessageBox(QMessageBox::StandardButton button, QString* seenTitle, QString* seenText) {
    // Has to be called before the click that opens the box: that click returns only when the box
    // is closed, and meanwhile the box's own event loop fires this timer. Both strings must
    // outlive the box.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, seenTitle, seenText] {
        // Null until a modal box is up; the timer then simply tries again 20 ms later.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *seenTitle = box->windowTitle();
        *seenText = box->text();
        // Stopped before the click, so one call answers one box and a later box is left alone.
        poll->stop();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start();
}

// Builds a cell as the server would report it. The two numbers show up in the grid as
// "sent/count", and the reason matters only for a failed cell.
console::DownloadCell downloadCell(const QString& row, const QString& table, console::DownloadState state,
                                   int sentChunks, int chunkCount, const QString& reason = {}) {
    console::DownloadCell cell;
    cell.row = row;
    cell.table = table;
    cell.state = state;
    cell.sentChunks = sentChunks;
    cell.chunkCount = chunkCount;
    cell.reason = reason;
    return cell;
}

// What a grid cell's background says at a glance.
enum class Shade { None, Red, Yellow, Green };

// Sorts by hue instead of exact colours, so a shade can be tuned without touching the tests. Red
// lies around 0 and wraps past 340, 50 counts as yellow and 120 as green; a hue between the
// ranges, such as 70, is None.
Shade shadeOf(const QTableWidgetItem* item) {
    const QBrush brush = item->background();
    if (brush.style() == Qt::NoBrush)
        return Shade::None;
    const int hue = brush.color().hsvHue();
    if (hue < 20 || hue > 340)
        return Shade::Red;
    if (hue >= 35 && hue < 65)
        return Shade::Yellow;
    if (hue >= 80 && hue < 160)
        return Shade::Green;
    return Shade::None;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, so every test gets a
    // fresh folder, window and server.
    void init();
    void cleanup();

    void captionsAndLayout();
    void buttonsSwitchPanes();
    void selectAllAndCounter();
    void downloadSendsPdaByPdaThenTableByTable();
    void broadcastSendsCheckedTablesToEveryNode();
    void nothingCheckedSendsNothing();
    void gridShowsEachCellInItsRowAndTableColumn();
    void gridCellsAreUpdatedInPlace();
    void resendButtonAndMenuNameTheChosenRows();
    void resendSendsFailedTablesOfTheChosenRowsAgain();
    void updateSendsTheTickedPdasOnlyWhatChanged();
    void latePdaIsAppendedUnticked();
    void generateQuestionAnsweredNoThenYes();
    void hideToTrayAndBackOnLeftOrRightClick();
    void withoutNotificationAreaTheWindowStays();
    void closingIsSignalled();
    void deviceListShowsHealthAndGreysStalePdas();
    void rendersEveryPane();
    void generateQuestionHasChineseButtons();
    void waitingNotificationsShowOnlyWhileSomeWait();

private:
    // Ticks the PDAs with the given numbers and clicks the given table boxes, as the operator
    // would.
    void check(const QStringList& pdaTexts, const QList<int>& tables);
    QList<testing::FakeRadioControl::QueuedFrame> downloadFrames() const;
    QStringList gridRowLabels() const;

    std::unique_ptr<testing::TempAppFolder> m_folder;
    std::unique_ptr<app::MainWindow> m_window;
    std::unique_ptr<app::WindowConsole> m_console;
    std::unique_ptr<console::Server> m_server;
    // Not owned: the server holds the radio, so this pointer is valid only from its creation in
    // init() until the server is reset in cleanup().
    testing::FakeRadioControl* m_radio = nullptr;
};

// Writes all files first, because Form_Load reads the settings, the devices and their health from
// them. The window, console and server follow in that order, as the console needs the window and
// the server needs the console.
void MainWindowTest::init() {
    m_folder = std::make_unique<testing::TempAppFolder>();
    m_folder->writeFile(u"MainSet.ini"_s,
                        "[NotifyMode]\r\nMode=\r\n[Protocol]\r\nMode=\r\n[DeviceSave]\r\nMode=TXT\r\n");
    // Six devices of four types: a coordinator, a relay, three PDAs and one device of type 9
    // without a name. Several tests rely on this order, for example on PDA 5 being row 1 of the
    // PDA tree.
    m_folder->writeFile(u"TXT/设备表.TXT"_s, deviceLine(0, 0, "CD", 0) + deviceLine(1, 1, "RD", 11) +
                                                 deviceLine(3, 3, "PDA", 30) + deviceLine(5, 3, "PDA", 50) +
                                                 deviceLine(7, 3, "PDA", 70) + deviceLine(4, 9, "", 300));
    // The health the devices had when the server last stopped, relative to the test clock: PDA 5
    // quiet for 47 minutes, the others heard lately; the device "4" of another type never.
    const auto heard = [this](int minutesAgo) {
        // Times are written in UTC and counted back from the test clock, so the ages do not depend
        // on when or where the test runs.
        return m_folder->clock.moment.addSecs(-60 * minutesAgo).toUTC().toString(Qt::ISODate).toLatin1();
    };
    // Each line holds type, number, time last heard, uploads and replies, separated by tabs. "3 5"
    // is thus PDA 5, with 6 uploads and 6 replies.
    m_folder->writeFile(u"DeviceHealth.txt"_s, "relvano device health 1\n"
                                               "0\t0\t" + heard(0) + "\t0\t0\n"
                                               "1\t1\t" + heard(1) + "\t0\t0\n"
                                               "3\t3\t" + heard(2) + "\t14\t13\n"
                                               "3\t5\t" + heard(47) + "\t6\t6\n"
                                               "3\t7\t" + heard(0) + "\t21\t20\n");
    for (int index = 0; index < console::DownloadConsole::TableCount; ++index) {
        // Each data file names its table, so a frame tells which file it carries.
        m_folder->writeFile(u"TXT/"_s + console::DownloadConsole::tableCaption(index) + u".TXT"_s,
                            "table " + QByteArray::number(index));
    }
    for (int number = 1; number <= 8; ++number) {
        QFile icon(QStringLiteral(RELVANO_SOURCE_DIR "/appdir/PIC/%1.ICO").arg(number));
        // Unlike a missing icon in a real run, one missing here ends the setup, because a later
        // test expects pictures in the window and its panels.
        QVERIFY(icon.open(QIODevice::ReadOnly));
        m_folder->writeFile(u"PIC/%1.ICO"_s.arg(number), icon.readAll());
    }

    m_window = std::make_unique<app::MainWindow>();
    m_console = std::make_unique<app::WindowConsole>(*m_window);
    // The server works with the test folder's own clock object, so a test that moves
    // m_folder->clock moves the server's time as well. The last argument creates the radio and
    // keeps a plain pointer to it before handing it over.
    m_server = std::make_unique<console::Server>(foundation::AppFolder(m_folder->dir.path()), m_folder->clock,
                                                 *m_console, foundation::EventPump(), [this](foundation::Foundation&) {
                                                     auto radio = std::make_unique<testing::FakeRadioControl>();
                                                     m_radio = radio.get();
                                                     return radio;
                                                 });
    // Ties the window's buttons to the server; without it the clicks in the tests would reach
    // nothing.
    app::connectWindow(*m_window, *m_server);
    m_server->Form_Load(QString());
    m_window->show();
    // Clicks and visibility checks need a window that is really on screen, even on the offscreen
    // platform.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void MainWindowTest::cleanup() {
    // Shuts down in the reverse order of init(): the server first, since it uses the console, the
    // radio and the folder's clock, then the console, which refers to the window, and the folder
    // last.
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
        // Node texts are padded with blanks ("5  "), so they are trimmed before the comparison.
        // PDAs that are not named keep their state, so a second call adds to the first.
        if (pdaTexts.contains(item->text(0).trimmed()))
            item->setCheckState(0, Qt::Checked);
    }
    // A click toggles: naming a table again in a later call would untick it.
    for (int index : tables)
        m_window->downloadPane()->chk_TXT(index)->click();
}

// The radio records whatever the server queues; only frames that start with byte 4 carry table
// files, and their order is kept.
QList<testing::FakeRadioControl::QueuedFrame> MainWindowTest::downloadFrames() const {
    QList<testing::FakeRadioControl::QueuedFrame> frames;
    for (const auto& frame : m_radio->frames) {
        if (frame.bytes.startsWith('\x04'))
            frames.append(frame);
    }
    return frames;
}

// The labels stand in column 0, from top to bottom. Rows appear in the order in which their first
// cell was reported.
QStringList MainWindowTest::gridRowLabels() const {
    QTableWidget* grid = m_window->downloadPane()->MSHFG_View();
    QStringList labels;
    for (int row = 0; row < grid->rowCount(); ++row)
        labels.append(grid->item(row, 0)->text());
    return labels;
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
    // The six columns of the device list as they always were, then the three health columns.
    const QStringList headers{u"设备"_s,     u"设备类型"_s, u"设备编号"_s, u"设备地址"_s, u"状态"_s,
                              u"登录用户"_s, u"最后活动"_s, u"上传"_s,     u"回复"_s};
    const QList<int> twips{2117, 1942, 1942, 1940, 1766, 2117, 2600, 900, 900};
    QCOMPARE(list->columnCount(), 9);
    for (int column = 0; column < 9; ++column) {
        QCOMPARE(list->headerItem()->text(column), headers[column]);
        // There are 1440 twips to an inch, and adding 720 rounds to the nearest pixel. At 96 dpi
        // the first column gives (2117 * 96 + 720) / 1440 = 141.
        QCOMPARE(list->columnWidth(column), (twips[column] * list->logicalDpiX() + 720) / 1440);
    }
    // The store's six devices, PDA 7 at address 70 among them.
    QCOMPARE(list->topLevelItemCount(), 6);
    // Row 4 in store order: CD, RD, PDA 3, PDA 5, PDA 7. Its address 70 is shown in hexadecimal,
    // as 0046.
    const QTreeWidgetItem* pda7 = list->topLevelItem(4);
    QCOMPARE(pda7->text(0), u"PDA7"_s);
    QCOMPARE(pda7->text(3), u"0046"_s);
    QTreeWidget* tree = m_window->devicePane()->tv_Device();
    // One top node per device type, with the devices below it. The device of type 9 has no name,
    // so its node shows the bare number 4.
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(tree->topLevelItem(2)->text(0), u"PDA"_s);
    QCOMPARE(tree->topLevelItem(2)->childCount(), 3);
    QCOMPARE(tree->topLevelItem(3)->child(0)->text(0), u"4"_s);

    app::DownloadPane* pane = m_window->downloadPane();
    QCOMPARE(pane->lblPDACount()->text(), u"选中:0个"_s);
    QCOMPARE(pane->chk_All()->text(), u"全选"_s);
    QCOMPARE(pane->cmd_Download()->text(), u"下载"_s);
    QCOMPARE(pane->cmd_Broadcast()->text(), u"广播下载"_s);
    QCOMPARE(pane->cmd_Resend()->text(), u"重发失败"_s);
    QVERIFY(!pane->cmd_Resend()->isEnabled()); // nothing has failed yet
    QCOMPARE(pane->mnu_ResendRow()->text(), u"重发本行失败的表"_s);
    QCOMPARE(pane->mnu_ResendAll()->text(), u"重发全部失败的表"_s);
    for (int index = 0; index < 8; ++index) {
        QCOMPARE(pane->chk_TXT(index)->text(), console::DownloadConsole::tableCaption(index));
        QVERIFY(!pane->chk_TXT(index)->isChecked());
    }
    QTableWidget* grid = pane->MSHFG_View();
    // One column for the row label and one for each of the eight tables, so table index i stands
    // in column i + 1: 退菜理由表 has index 6 and column 7.
    QCOMPARE(grid->columnCount(), 9);
    QCOMPARE(grid->rowCount(), 0);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), u"PDA"_s);
    QCOMPARE(grid->horizontalHeaderItem(7)->text(), u"退菜理由"_s);
    QCOMPARE(grid->columnWidth(0), (900 * grid->logicalDpiX() + 720) / 1440);
    QCOMPARE(grid->columnWidth(8), (800 * grid->logicalDpiX() + 720) / 1440);
    // The PDA tree: the three PDAs in store order, with the text table's node texts.
    QTreeWidget* pdas = pane->tv_PDA();
    QCOMPARE(pdas->topLevelItemCount(), 3);
    QCOMPARE(pdas->topLevelItem(0)->text(0), u"3  "_s);
    // The visible text is only the padded number; the type and number together are kept as the
    // node's data, here type 3 and PDA 7.
    QCOMPARE(pdas->topLevelItem(2)->data(0, Qt::UserRole).toString(), u"3_7  "_s);
    QCOMPARE(m_window->statusText(1), u"设备初始化成功！"_s);
}

void MainWindowTest::buttonsSwitchPanes() {
    // Goes backwards and then returns to the first choice, so a pane must also come back after it
    // has been hidden.
    for (int index : {2, 1, 0, 2}) {
        QTest::mouseClick(m_window->cmd_Main(index), Qt::LeftButton);
        QCOMPARE(m_window->fm_Maim()->currentIndex(), index);
        // Exactly one pane may be visible; the others have to be hidden, not merely covered.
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

    // Unticking one PDA by hand changes the count but leaves the 全选 box ticked.
    tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(pane->lblPDACount()->text(), u"选中:2个"_s);
    QVERIFY(pane->chk_All()->isChecked());

    // Because the box stayed ticked, this click unticks it and clears every PDA, the two still
    // ticked and the one already cleared alike.
    pane->chk_All()->click();
    for (int row = 0; row < 3; ++row)
        QCOMPARE(tree->topLevelItem(row)->checkState(0), Qt::Unchecked);
    QCOMPARE(pane->lblPDACount()->text(), u"选中:0个"_s);
}

void MainWindowTest::downloadSendsPdaByPdaThenTableByTable() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    // Table indexes 1 and 6 are 菜品表 and 退菜理由表, the files that hold "table 1" and "table 6".
    check({u"5"_s, u"7"_s}, {1, 6});
    QCOMPARE(m_window->downloadPane()->lblPDACount()->text(), u"选中:2个"_s);
    QTest::mouseClick(m_window->downloadPane()->cmd_Download(), Qt::LeftButton);

    const auto frames = downloadFrames();
    QCOMPARE(frames.size(), 4);
    const QList<std::tuple<int, int, QByteArray>> expected{
        {50, 5, "table 1"}, {50, 5, "table 6"}, {70, 7, "table 1"}, {70, 7, "table 6"}};
    // All tables go to one PDA before the next PDA starts. Byte 1 of the frame is the PDA number,
    // and the file's content begins at byte 7.
    for (int i = 0; i < 4; ++i) {
        const auto& [address, pda, content] = expected[i];
        QCOMPARE(frames[i].networkAddress, address);
        QCOMPARE(int(quint8(frames[i].bytes.at(1))), pda);
        QCOMPARE(frames[i].bytes.mid(7), content);
    }
}

void MainWindowTest::broadcastSendsCheckedTablesToEveryNode() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    // One PDA is ticked and the tables are clicked as 7, then 0. The ticked PDA must not narrow
    // the broadcast, and the tables must still go in index order.
    check({u"3"_s}, {7, 0});
    QTest::mouseClick(m_window->downloadPane()->cmd_Broadcast(), Qt::LeftButton);

    const auto frames = downloadFrames();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0].bytes.mid(7), QByteArray("table 0"));
    QCOMPARE(frames[1].bytes.mid(7), QByteArray("table 7"));
    for (const auto& frame : frames) {
        QCOMPARE(frame.networkAddress, 0xFFFF);
        // A broadcast names no PDA, so the byte that otherwise holds its number is zero.
        QCOMPARE(frame.bytes.at(1), '\0');
    }
}

void MainWindowTest::nothingCheckedSendsNothing() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    // First a PDA without any table, tried with both buttons.
    check({u"5"_s}, {});
    QTest::mouseClick(m_window->downloadPane()->cmd_Download(), Qt::LeftButton);
    QTest::mouseClick(m_window->downloadPane()->cmd_Broadcast(), Qt::LeftButton);
    // Now the other way round: row 1 is PDA 5, which is unticked again before a table is chosen,
    // so Download has a table but no PDA.
    m_window->downloadPane()->tv_PDA()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    check({}, {0});
    QTest::mouseClick(m_window->downloadPane()->cmd_Download(), Qt::LeftButton);
    QVERIFY(downloadFrames().isEmpty());
}

void MainWindowTest::gridShowsEachCellInItsRowAndTableColumn() {
    using console::DownloadState;
    // A cell to report and what the grid must then show. The row follows from the order of the
    // steps: PDA 7 comes first and gets row 0, the broadcast row 1 and PDA 3 row 2.
    struct Step {
        console::DownloadCell cell;
        int row;
        int column;
        QString text;
        Shade shade;
        QString tipState;
    };
    const QList<Step> steps{
        {downloadCell(u"PDA 7"_s, u"菜品表"_s, DownloadState::Queued, 0, 2), 0, 2, u"排队 0/2"_s, Shade::None,
         u"排队等待发送"_s},
        {downloadCell(u"广播"_s, u"客户要求表"_s, DownloadState::Sent, 1, 1), 1, 8, u"已发 1/1"_s, Shade::Green,
         u"全部发送成功"_s},
        {downloadCell(u"PDA 3"_s, u"菜品类别表"_s, DownloadState::Failed, 0, 1, u"第1块发送失败"_s), 2, 1,
         u"失败 0/1"_s, Shade::Red, u"发送失败"_s},
        {downloadCell(u"PDA 7"_s, u"推荐菜品内容表"_s, DownloadState::Sending, 1, 3), 0, 6, u"发送 1/3"_s,
         Shade::Yellow, u"正在发送"_s},
        {downloadCell(u"广播"_s, u"菜品套餐内容表"_s, DownloadState::Failed, 2, 4, u"与协调器的连接已断开"_s), 1, 4,
         u"失败 2/4"_s, Shade::Red, u"发送失败"_s},
    };
    QTableWidget* grid = m_window->downloadPane()->MSHFG_View();
    for (const Step& step : steps) {
        m_console->showDownloadCell(step.cell);
        // The column comes from the table, not from the order of arrival: 客户要求表 has index 7 and
        // lands in column 8 although it is reported second.
        const QTableWidgetItem* item = grid->item(step.row, step.column);
        QVERIFY2(item, qPrintable(step.text));
        QCOMPARE(item->text(), step.text);
        QCOMPARE(item->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(shadeOf(item), step.shade);
        const QString tip = item->toolTip();
        // The tip spells out what the short cell text leaves out: the row, the table and the state
        // in words.
        QVERIFY2(tip.contains(step.cell.row) && tip.contains(step.cell.table) && tip.contains(step.tipState),
                 qPrintable(tip));
        // The reason has to be in the tip of a failed cell and must be missing from all others.
        QCOMPARE(tip.contains(u"原因："_s + step.cell.reason), step.cell.state == DownloadState::Failed);
    }
    QCOMPARE(gridRowLabels(), (QStringList{u"PDA 7"_s, u"广播"_s, u"PDA 3"_s}));
    // Only the cells given are filled; the others of a row stay empty.
    QVERIFY(!grid->item(2, 2));
    QVERIFY(!grid->item(0, 1));

    // A table that is none of the eight boxes adds neither a row nor a cell.
    m_console->showDownloadCell(downloadCell(u"PDA 9"_s, u"其他表"_s, DownloadState::Sent, 1, 1));
    // Still the same three rows: the unknown table must not leave an empty row for PDA 9 behind.
    QCOMPARE(gridRowLabels(), (QStringList{u"PDA 7"_s, u"广播"_s, u"PDA 3"_s}));
}

void MainWindowTest::gridCellsAreUpdatedInPlace() {
    using console::DownloadState;
    app::DownloadPane* pane = m_window->downloadPane();
    QTableWidget* grid = pane->MSHFG_View();
    m_console->showDownloadCell(downloadCell(u"PDA 5"_s, u"菜品表"_s, DownloadState::Queued, 0, 2));
    m_console->showDownloadCell(downloadCell(u"PDA 7"_s, u"菜品表"_s, DownloadState::Queued, 0, 2));
    // The item's address is remembered, so that the loop can tell an update from a replacement
    // that merely looks the same.
    const QTableWidgetItem* cell = grid->item(0, 2);

    // One download's course, then a resend that starts it afresh: the same item all along.
    struct Change {
        DownloadState state;
        int sent;
        QString reason;
        QString text;
        Shade shade;
        bool resendEnabled;
    };
    // A failure enables the resend button, and queuing the cell again disables it at once, before
    // anything has been sent. The chunk count also starts again from 0.
    const QList<Change> changes{
        {DownloadState::Sending, 0, {}, u"发送 0/2"_s, Shade::Yellow, false},
        {DownloadState::Sending, 1, {}, u"发送 1/2"_s, Shade::Yellow, false},
        {DownloadState::Failed, 1, u"第2块发送失败"_s, u"失败 1/2"_s, Shade::Red, true},
        {DownloadState::Queued, 0, {}, u"排队 0/2"_s, Shade::None, false},
        {DownloadState::Sent, 2, {}, u"已发 2/2"_s, Shade::Green, false},
    };
    for (const Change& change : changes) {
        m_console->showDownloadCell(downloadCell(u"PDA 5"_s, u"菜品表"_s, change.state, change.sent, 2, change.reason));
        QCOMPARE(grid->rowCount(), 2);
        // Compares pointers: the grid has to change the item it has, not put a new one in its
        // place.
        QCOMPARE(grid->item(0, 2), cell);
        QCOMPARE(cell->text(), change.text);
        QCOMPARE(shadeOf(cell), change.shade);
        QCOMPARE(cell->toolTip().contains(u"原因"_s), !change.reason.isEmpty());
        QCOMPARE(pane->cmd_Resend()->isEnabled(), change.resendEnabled);
        QCOMPARE(grid->item(1, 2)->text(), u"排队 0/2"_s); // the other row untouched
    }

    // The button stays enabled while any cell is failed, whichever it is.
    m_console->showDownloadCell(downloadCell(u"PDA 5"_s, u"菜品表"_s, DownloadState::Failed, 0, 2, u"x"_s));
    m_console->showDownloadCell(downloadCell(u"PDA 7"_s, u"菜品表"_s, DownloadState::Failed, 0, 2, u"y"_s));
    // PDA 5's cell fails a second time without having been queued in between. It must still count
    // as one failed cell: if each report were counted, the button would stay enabled after both
    // cells are queued again.
    m_console->showDownloadCell(downloadCell(u"PDA 5"_s, u"菜品表"_s, DownloadState::Failed, 0, 2, u"x"_s));
    m_console->showDownloadCell(downloadCell(u"PDA 5"_s, u"菜品表"_s, DownloadState::Queued, 0, 2));
    QVERIFY(pane->cmd_Resend()->isEnabled());
    m_console->showDownloadCell(downloadCell(u"PDA 7"_s, u"菜品表"_s, DownloadState::Queued, 0, 2));
    QVERIFY(!pane->cmd_Resend()->isEnabled());
}

void MainWindowTest::resendButtonAndMenuNameTheChosenRows() {
    using console::DownloadState;
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    app::DownloadPane* pane = m_window->downloadPane();
    QTableWidget* grid = pane->MSHFG_View();
    m_console->showDownloadCell(downloadCell(u"PDA 7"_s, u"菜品表"_s, DownloadState::Sent, 1, 1));
    m_console->showDownloadCell(downloadCell(u"PDA 3"_s, u"菜品表"_s, DownloadState::Failed, 0, 1, u"r"_s));
    m_console->showDownloadCell(downloadCell(u"广播"_s, u"菜品表"_s, DownloadState::Failed, 0, 1, u"r"_s));
    // Records the rows the pane asks for. Each check takes its entry out again, so a size of 1
    // means one request per click.
    QSignalSpy resend(pane, &app::DownloadPane::resendRequested);

    // The button: the selected rows top to bottom, or every row (an empty list) with none selected.
    const QList<std::pair<QList<int>, QStringList>> selections{
        {{}, {}},
        {{1}, {u"PDA 3"_s}},
        {{2, 0}, {u"PDA 7"_s, u"广播"_s}},
    };
    // In the last case the rows are selected as 2, then 0, but the request must name them from top
    // to bottom: PDA 7, then the broadcast.
    for (const auto& [rows, labels] : selections) {
        grid->clearSelection();
        for (int row : rows)
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::mouseClick(pane->cmd_Resend(), Qt::LeftButton);
        QCOMPARE(resend.size(), 1);
        QCOMPARE(resend.takeFirst().at(0).toStringList(), labels);
    }

    // The context menu: the row it was opened on, or all rows; "this row" only where a cell failed.
    grid->clearSelection();
    // Row, whether "this row" is enabled, and the label it sends. Row 0 has only a sent cell, and
    // -1 stands for a place below the rows.
    const QList<std::tuple<int, bool, QStringList>> menus{
        {1, true, {u"PDA 3"_s}},
        {2, true, {u"广播"_s}},
        {0, false, {}},
        {-1, false, {}},
    };
    for (const auto& [row, rowEnabled, labels] : menus) {
        const QPoint position = row >= 0 ? grid->visualItemRect(grid->item(row, 0)).center()
                                         : QPoint(5, grid->viewport()->height() - 2); // below the rows
        // Makes sure the point really lies on the intended row, or on none, before the menu is
        // opened there.
        QCOMPARE(grid->rowAt(position.y()), row);
        // The signal is raised directly, as a right click would do. The menu has to open without
        // blocking, since the test goes on to use its entries while it is visible.
        Q_EMIT grid->customContextMenuRequested(position);
        QVERIFY(pane->mnu_Grid()->isVisible());
        QCOMPARE(pane->mnu_ResendRow()->isEnabled(), rowEnabled);
        QVERIFY(pane->mnu_ResendAll()->isEnabled());
        if (rowEnabled) {
            pane->mnu_ResendRow()->trigger();
            QCOMPARE(resend.size(), 1);
            QCOMPARE(resend.takeFirst().at(0).toStringList(), labels);
        }
        pane->mnu_ResendAll()->trigger();
        QCOMPARE(resend.size(), 1);
        // An empty list means every row, just as with the button when nothing is selected.
        QCOMPARE(resend.takeFirst().at(0).toStringList(), QStringList());
        // Closed so that the visibility check of the next case sees a menu opened anew.
        pane->mnu_Grid()->hide();
    }
}

void MainWindowTest::resendSendsFailedTablesOfTheChosenRowsAgain() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    app::DownloadPane* pane = m_window->downloadPane();
    QTableWidget* grid = pane->MSHFG_View();
    check({u"5"_s, u"7"_s}, {1, 6});
    QTest::mouseClick(pane->cmd_Download(), Qt::LeftButton);
    QCOMPARE(downloadFrames().size(), 4);
    QCOMPARE(gridRowLabels(), (QStringList{u"PDA 5"_s, u"PDA 7"_s}));
    QCOMPARE(grid->item(0, 2)->text(), u"排队 0/1"_s);
    QCOMPARE(grid->item(1, 7)->text(), u"排队 0/1"_s);

    // PDA 5's 菜品表 is sent; its 退菜理由表 and both of PDA 7's tables fail.
    const auto frames = downloadFrames();
    // The result recorded with a frame is what a later report refers to. A report with 2 marks
    // that frame's table as sent, and the -1 used below marks it as failed.
    m_server->COMMDATASENDDATANOBLOCKNOTIFY(frames[0].result, 2, 40, 7);
    for (int frame = 1; frame < 4; ++frame)
        m_server->COMMDATASENDDATANOBLOCKNOTIFY(frames[frame].result, -1, 0, 7);
    QCOMPARE(grid->item(0, 2)->text(), u"已发 1/1"_s);
    // Frames 1 to 3 were PDA 5's table 6 and PDA 7's tables 1 and 6, which makes columns 7, 2 and
    // 7.
    for (const auto& [row, column] : QList<std::pair<int, int>>{{0, 7}, {1, 2}, {1, 7}}) {
        QCOMPARE(grid->item(row, column)->text(), u"失败 0/1"_s);
        QCOMPARE(shadeOf(grid->item(row, column)), Shade::Red);
    }
    const QList<console::DownloadCell> failed = m_server->downloads().failedCells();
    QCOMPARE(failed.size(), 3);
    QVERIFY(!failed[0].reason.isEmpty());
    // Ties the tip to the server's own reason, so that the text is not written down twice.
    QVERIFY(grid->item(0, 7)->toolTip().endsWith(u"原因："_s + failed[0].reason));
    QVERIFY(pane->cmd_Resend()->isEnabled());

    // PDA 7's row selected: only its two failed tables go again, whole.
    grid->selectRow(1);
    QTest::mouseClick(pane->cmd_Resend(), Qt::LeftButton);
    // The first four frames belong to the original download; what follows them was sent again.
    auto again = downloadFrames().mid(4);
    QCOMPARE(again.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(again[i].networkAddress, 70);
        QCOMPARE(again[i].bytes.mid(7), i == 0 ? QByteArray("table 1") : QByteArray("table 6"));
    }
    QCOMPARE(grid->item(1, 2)->text(), u"排队 0/1"_s);
    QCOMPARE(grid->item(1, 7)->text(), u"排队 0/1"_s);
    // PDA 5's failed table was not in the selection and has to stay failed.
    QCOMPARE(grid->item(0, 7)->text(), u"失败 0/1"_s);

    // Nothing selected: every row, now only PDA 5's failed 退菜理由表; its sent table stays sent.
    grid->clearSelection();
    QTest::mouseClick(pane->cmd_Resend(), Qt::LeftButton);
    // Four frames from the download and two from the first resend are skipped.
    again = downloadFrames().mid(6);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again[0].networkAddress, 50);
    QCOMPARE(again[0].bytes.mid(7), QByteArray("table 6"));
    QCOMPARE(grid->item(0, 2)->text(), u"已发 1/1"_s);
    // Every failed cell is queued again, so nothing is left to resend, although none of these
    // frames has been reported as sent yet.
    QVERIFY(!pane->cmd_Resend()->isEnabled());
    QCOMPARE(grid->rowCount(), 2);
}

// 更新 needs no table box: each ticked PDA gets every table it does not hold whole yet, and the
// pane says how many tables went and how many stayed.
void MainWindowTest::updateSendsTheTickedPdasOnlyWhatChanged() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    app::DownloadPane* pane = m_window->downloadPane();
    QCOMPARE(pane->cmd_Update()->text(), u"更新"_s);
    QVERIFY(pane->lblUpdateResult()->text().isEmpty());
    // Only a PDA is ticked and no table box, which would send nothing with the download button.
    check({u"7"_s}, {});
    QTest::mouseClick(pane->cmd_Update(), Qt::LeftButton);
    auto frames = downloadFrames();
    QCOMPARE(frames.size(), 8);
    for (int index = 0; index < 8; ++index) {
        QCOMPARE(frames[index].networkAddress, 70);
        QCOMPARE(frames[index].bytes.mid(7), "table " + QByteArray::number(index));
    }
    // Nothing has been sent to PDA 7 before, so all eight tables are queued and none counts as
    // unchanged.
    QCOMPARE(pane->lblUpdateResult()->text(), u"更新：8 个表排队，0 个未变"_s);
    QCOMPARE(gridRowLabels(), QStringList{u"PDA 7"_s});

    // Only tables reported as sent count as held by the PDA; without these reports the next update
    // would send all eight again.
    for (const auto& frame : frames)
        m_server->COMMDATASENDDATANOBLOCKNOTIFY(frame.result, 2, 40, 7);
    m_folder->writeFile(u"TXT/菜品表.TXT"_s, "table 1, new prices");
    // PDA 7 is still ticked from before, so the second update covers both PDAs.
    check({u"3"_s}, {});
    QTest::mouseClick(pane->cmd_Update(), Qt::LeftButton);
    frames = downloadFrames().mid(8);
    QCOMPARE(frames.size(), 9); // all eight to PDA 3, then 菜品表 alone to PDA 7
    QCOMPARE(frames[8].networkAddress, 70);
    QCOMPARE(frames[8].bytes.mid(7), QByteArray("table 1, new prices"));
    // Nine queued are the eight for PDA 3 and the changed one for PDA 7; the seven unchanged are
    // PDA 7's other tables.
    QCOMPARE(pane->lblUpdateResult()->text(), u"更新：9 个表排队，7 个未变"_s);
    // Only the queued cells changed: PDA 7's other tables stay sent.
    QCOMPARE(m_window->downloadPane()->MSHFG_View()->item(0, 1)->text(), u"已发 1/1"_s);
    QCOMPARE(m_window->downloadPane()->MSHFG_View()->item(0, 2)->text(), u"排队 0/1"_s);
}

void MainWindowTest::latePdaIsAppendedUnticked() {
    QTest::mouseClick(m_window->cmd_Main(2), Qt::LeftButton);
    app::DownloadPane* pane = m_window->downloadPane();
    QTreeWidget* tree = pane->tv_PDA();
    // Ticked before the new PDA arrives, to show that adding a node does not rebuild the tree and
    // lose the operator's choice.
    check({u"5"_s}, {0});
    QCOMPARE(pane->lblPDACount()->text(), u"选中:1个"_s);

    // Starts at -1 so that the 0 checked below must have been set by the call.
    qint32 result = -1;
    // A device of type 3 with number 9 registers from address 90, which is not in the device table
    // written by init().
    m_server->COMMDATAREGEVENT(3, 9, 90, result);
    QCOMPARE(result, 0);
    QCOMPARE(tree->topLevelItemCount(), 4);
    const QList<std::pair<QString, Qt::CheckState>> nodes{
        {u"3"_s, Qt::Unchecked}, {u"5"_s, Qt::Checked}, {u"7"_s, Qt::Unchecked}, {u"9"_s, Qt::Unchecked}};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(tree->topLevelItem(row)->text(0).trimmed(), nodes[row].first);
        QCOMPARE(tree->topLevelItem(row)->checkState(0), nodes[row].second);
    }
    QCOMPARE(pane->lblPDACount()->text(), u"选中:1个"_s);

    // The new node can be picked at once; the download goes to the checked PDAs only.
    tree->topLevelItem(3)->setCheckState(0, Qt::Checked);
    QCOMPARE(pane->lblPDACount()->text(), u"选中:2个"_s);
    QTest::mouseClick(pane->cmd_Download(), Qt::LeftButton);
    const auto frames = downloadFrames();
    // One table for two ticked PDAs: PDA 5 at address 50, then the new one at 90.
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0].networkAddress, 50);
    QCOMPARE(frames[1].networkAddress, 90);
}

void MainWindowTest::generateQuestionAnsweredNoThenYes() {
    int runs = 0;
    // Replaces the real export by a counter, so the test sees whether a run was asked for without
    // needing a database.
    m_server->setExportRunner([&runs](foundation::Foundation&) {
        ++runs;
        return true;
    });
    QString title;
    QString text;
    // Armed before the click, which does not return until the box has been answered.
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
    // The answer is set by the test, so the result does not depend on whether the platform has a
    // notification area.
    m_window->setTrayAvailability([] { return true; });
    QSystemTrayIcon* tray = m_window->trayIcon();
    // Trigger is Qt's name for a left click on the icon and Context for a right click. The loop
    // hides the window twice, so hiding must also work again after a return.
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
        // Icon and window take turns: once the window is back, the icon has to be gone.
        QVERIFY(!tray->isVisible());
    }
}

void MainWindowTest::withoutNotificationAreaTheWindowStays() {
    m_window->setTrayAvailability([] { return false; });
    QTest::mouseClick(m_window->cmd_Main(4), Qt::LeftButton);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->trayIcon()->isVisible());
    // The operator is told in panel 2 why the window did not hide.
    QCOMPARE(m_window->statusText(2), QString::fromUtf16(app::MainWindow::NoTrayText));
}

void MainWindowTest::closingIsSignalled() {
    // Closing the window must be announced exactly once, since an end of the program can hang on
    // this signal.
    QSignalSpy closing(m_window.get(), &app::MainWindow::closing);
    m_window->close();
    QCOMPARE(closing.size(), 1);
    QVERIFY(!m_window->isVisible());
}

void MainWindowTest::deviceListShowsHealthAndGreysStalePdas() {
    QTreeWidget* list = m_window->devicePane()->lv_Device();
    // Finds a row by its name in the first column, or gives null, so the checks do not depend on
    // the order of the list.
    const auto row = [list](const QString& device) -> QTreeWidgetItem* {
        for (int index = 0; index < list->topLevelItemCount(); ++index) {
            if (list->topLevelItem(index)->text(0) == device)
                return list->topLevelItem(index);
        }
        return nullptr;
    };
    const QColor normal = list->palette().color(QPalette::Active, QPalette::Text);
    const auto isGrey = [normal](const QTreeWidgetItem* item) {
        // A row without a brush of its own is drawn in the normal colour, so grey means that a
        // brush is set and that it differs from the palette's text colour.
        return item->foreground(0).style() != Qt::NoBrush && item->foreground(0).color() != normal;
    };
    struct Expected {
        QString device;
        QString lastHeard;
        QString uploads;
        QString replies;
        QString tip; // empty: not stale
    };
    // The expected tip decides the rest: the first and the last column must both carry it, and the
    // row is grey exactly when it is not empty.
    const auto check = [&](const QList<Expected>& expected) {
        for (const Expected& line : expected) {
            const QTreeWidgetItem* item = row(line.device);
            QVERIFY2(item, qPrintable(line.device));
            QCOMPARE(item->text(6), line.lastHeard);
            QCOMPARE(item->text(7), line.uploads);
            QCOMPARE(item->text(8), line.replies);
            QCOMPARE(item->toolTip(0), line.tip);
            QCOMPARE(item->toolTip(8), line.tip);
            QCOMPARE(isGrey(item), !line.tip.isEmpty());
        }
    };
    // As read back at start-up: PDA 5, quiet for 47 of the 30 minutes allowed, is stale.
    check({{u"PDA3"_s, u"2024-03-15 09:03:07"_s, u"14"_s, u"13"_s, QString()},
           {u"PDA5"_s, u"2024-03-15 08:18:07"_s, u"6"_s, u"6"_s, u"已47分钟未收到数据"_s},
           {u"PDA7"_s, u"2024-03-15 09:05:07"_s, u"21"_s, u"20"_s, QString()},
           {u"4"_s, QString(), u"0"_s, u"0"_s, QString()}});

    // A frame from PDA 5's address at 09:10:07 brings it back; the selected row stays selected.
    list->setCurrentItem(row(u"PDA7"_s));
    // Moves the clock from 09:05:07 to 09:10:07, so the frame below is stamped with the later
    // time.
    m_folder->clock.moment = m_folder->clock.moment.addSecs(5 * 60);
    m_server->COMMDATAUSEREVENT(QByteArray::fromHex("A305FF"), 3, 50, 1);
    // Refreshes the list at once instead of waiting for the server to do it by itself.
    m_server->showDeviceHealth();
    // Only the time changes and the tip disappears; this frame counts neither as an upload nor as
    // a reply.
    check({{u"PDA5"_s, u"2024-03-15 09:10:07"_s, u"6"_s, u"6"_s, QString()}});
    QCOMPARE(list->currentItem(), row(u"PDA7"_s));

    // Thirty minutes later every PDA is stale, PDA 5 just so (30 minutes quiet is stale); the
    // coordinator and the relay never turn stale.
    m_folder->clock.moment = m_folder->clock.moment.addSecs(30 * 60);
    m_server->showDeviceHealth();
    check({{u"PDA3"_s, u"2024-03-15 09:03:07"_s, u"14"_s, u"13"_s, u"已37分钟未收到数据"_s},
           {u"PDA5"_s, u"2024-03-15 09:10:07"_s, u"6"_s, u"6"_s, u"已30分钟未收到数据"_s},
           {u"PDA7"_s, u"2024-03-15 09:05:07"_s, u"21"_s, u"20"_s, u"已35分钟未收到数据"_s},
           {u"CD0"_s, u"2024-03-15 09:05:07"_s, u"0"_s, u"0"_s, QString()},
           {u"RD1"_s, u"2024-03-15 09:04:07"_s, u"0"_s, u"0"_s, QString()}});
}

void MainWindowTest::waitingNotificationsShowOnlyWhileSomeWait() {
    QLabel* field = m_window->waitingField();
    QVERIFY(!field->isVisible());
    m_console->showWaitingNotifications(3);
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), u"待通知: 3"_s);
    QCOMPARE(field->toolTip(), u"3条上传通知正等待第三方程序"_s);
    // The specified panels keep their texts.
    m_window->setStatusText(1, u"发送句柄消息失败！"_s);
    QCOMPARE(m_window->statusText(1), u"发送句柄消息失败！"_s);
    m_console->showWaitingNotifications(0);
    // Zero hides the field altogether instead of showing a count of 0.
    QVERIFY(!field->isVisible());
}

void MainWindowTest::rendersEveryPane() {
    // Fills the activity list so that its pane is not empty in the picture; the number is padded
    // to two digits, giving 09:05:01 to 09:05:06.
    for (int line = 1; line <= 6; ++line)
        m_server->foundation().activity.Set_List1(u"09:05:%1 接收数据: A00500010003"_s.arg(line, 2, 10, QChar(u'0')));
    m_window->setStatusText(1, u"下载的文件大小为：1234字节"_s);
    m_window->downloadPane()->chk_All()->click();
    m_window->downloadPane()->chk_TXT(1)->setChecked(true);
    // A download under way: some tables sent, some sending or waiting, two failed.
    using console::DownloadState;
    // Mixes all four states over three PDAs and the broadcast, so that one picture shows every
    // shade and also cells left empty.
    const QList<console::DownloadCell> cells{
        downloadCell(u"PDA 3"_s, u"菜品类别表"_s, DownloadState::Sent, 1, 1),
        downloadCell(u"PDA 3"_s, u"菜品表"_s, DownloadState::Sending, 1, 2),
        downloadCell(u"PDA 3"_s, u"菜品套餐表"_s, DownloadState::Queued, 0, 1),
        downloadCell(u"PDA 5"_s, u"菜品类别表"_s, DownloadState::Sent, 1, 1),
        downloadCell(u"PDA 5"_s, u"菜品表"_s, DownloadState::Failed, 0, 2, u"第1块发送失败"_s),
        downloadCell(u"PDA 5"_s, u"菜品套餐表"_s, DownloadState::Queued, 0, 1),
        downloadCell(u"PDA 7"_s, u"菜品类别表"_s, DownloadState::Failed, 0, 1, u"与协调器的连接已断开"_s),
        downloadCell(u"广播"_s, u"退菜理由表"_s, DownloadState::Sent, 1, 1),
        downloadCell(u"广播"_s, u"客户要求表"_s, DownloadState::Sending, 0, 1),
    };
    for (const console::DownloadCell& cell : cells)
        m_console->showDownloadCell(cell);
    // As the operator first sees it: the window's own default size, all device columns in view.
    m_window->resize(app::MainWindow().size());

    const QString folder = QStringLiteral(RELVANO_BINARY_DIR "/screenshots");
    // Also succeeds when the folder is already there from an earlier run.
    QVERIFY(QDir().mkpath(folder));
    for (int pane = 0; pane < 3; ++pane) {
        QTest::mouseClick(m_window->cmd_Main(pane), Qt::LeftButton);
        // Renders the window as it stands after the click; the test only requires that a picture
        // results and can be saved, and judges nothing in it.
        const QPixmap picture = m_window->grab();
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(folder + u"/pane-%1.png"_s.arg(pane)));
    }
}

// Qt's own button texts in Chinese, as the program loads them; the box is saved as a picture too.
void MainWindowTest::generateQuestionHasChineseButtons() {
    // Null when the translation file cannot be found, which is reported by name here instead of as
    // a wrong button text later.
    QTranslator* chinese = app::installQtChineseTexts(*qApp);
    QVERIFY2(chinese, "Qt's Chinese translation qtbase_zh_CN is missing (package qt6-translations-l10n)");
    // No export may run in this test, even if the box were answered with yes.
    m_server->setExportRunner([](foundation::Foundation&) { return true; });
    QString yes;
    QString no;
    QPixmap picture;
    // Queued now but run only inside the box's own event loop, which the click further down
    // starts. The captured variables stay valid because that click returns only after the box is
    // closed.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Texts and picture are taken before the click on No, which closes the box.
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        picture = box->grab();
        box->button(QMessageBox::No)->click();
    });
    QTest::mouseClick(m_window->cmd_Main(3), Qt::LeftButton);
    // Removed before the checks, because a failed check leaves the function at once and the
    // translator would then stay installed for the tests that follow.
    QCoreApplication::removeTranslator(chinese);
    // Only the beginning is compared, so a shortcut letter after the word does no harm.
    QVERIFY2(yes.startsWith(u"是"_s), qPrintable(yes));
    QVERIFY2(no.startsWith(u"否"_s), qPrintable(no));
    const QString folder = QStringLiteral(RELVANO_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(picture.save(folder + u"/generate-question.png"_s));
}

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is created, so it has to be set before
    // that. A value already given from outside is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    MainWindowTest test;
    // The number of failed tests becomes the exit code, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
