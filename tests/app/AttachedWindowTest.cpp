// The window attached to a running server, on the offscreen platform: the real relvano binary runs
// headless with the radio simulator, and the window opens on the same folder through its console
// socket. It shows the server's devices and grid, its download reaches the simulator and its cells
// turn sent, it greys while the server is away and comes back with it, and closing it leaves the
// server running and its uploads flowing. Saves a picture of the attached window under the build
// folder's screenshots/.
#include "AttachedWindow.h"
#include "DevicePane.h"
#include "DownloadPane.h"
#include "MainWindow.h"
#include "WindowConsole.h"
#include "e2e/EndToEnd.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace relvano;
using namespace relvano::e2e;
using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 15000;

// The text of the grid cell of a row label and a table box, or empty text.
QString gridCell(const app::DownloadPane& pane, const QString& rowLabel, int table) {
    const QTableWidget* grid = pane.MSHFG_View();
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->item(row, 0) && grid->item(row, 0)->text() == rowLabel)
            return grid->item(row, table + 1) ? grid->item(row, table + 1)->text() : QString();
    }
    return {};
}

} // namespace

class AttachedWindowTest : public QObject {
    Q_OBJECT

private:
    void writeFile(const QString& relative, const QByteArray& bytes) {
        QFile file(folder.filePath(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The headless server on the folder, its standard output thrown away (nobody reads it here).
    void startServer(Child& server) {
        server.process().setStandardOutputFile(QProcess::nullDevice());
        QVERIFY(server.start(binary("src/app/relvano"), {u"--app-dir"_s, folder.path(), u"--headless"_s}));
    }

    QTemporaryDir folder;
    Child radio{u"relvano-radio-sim"_s};

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(folder.isValid());
        for (const char* name : {"TXT", "Log", "received"})
            QVERIFY(QDir(folder.path()).mkpath(QString::fromLatin1(name)));
        writeFile(u"TXT/菜品类别表.TXT"_s, QByteArray(300, 'c'));
        QVERIFY(QDir(folder.path()).mkpath(u"PIC"_s));
        for (int number = 1; number <= 8; ++number)
            QVERIFY(QFile::copy(QStringLiteral(RELVANO_SOURCE_DIR "/appdir/PIC/%1.ICO").arg(number),
                                folder.filePath(u"PIC/%1.ICO"_s.arg(number))));
        QVERIFY(radio.start(binary("tools/radio-sim/relvano-radio-sim"),
                            {u"--port"_s, u"0"_s, u"--out"_s, folder.filePath(u"received"_s), u"--air-rate"_s, u"0"_s,
                             u"--pda"_s, u"1:0x0101"_s, u"--pda"_s, u"2:0x0102"_s}));
        const QRegularExpressionMatch listening = radio.waitForLine(u"^listening on (\\d+)$"_s);
        QVERIFY2(listening.hasMatch(), qPrintable(radio.transcript()));
        writeFile(u"MainSet.ini"_s, udpMainSet(listening.captured(1), freeUdpPort(), freeUdpPort()));
    }

    void theWindowIsTheServersWhileItRunsAndLeavesItRunning() {
        Child server{u"relvano"_s};
        startServer(server);
        QVERIFY2(radio.waitForLine(u"^registered PDA 2 at .*: accepted"_s).hasMatch(), qPrintable(radio.transcript()));

        app::MainWindow window;
        app::WindowConsole console(window);
        const QString root = QDir(folder.path()).absolutePath();
        app::AttachedWindow attached(window, console, root);
        attached.start();
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(attached.attached(), Patience);
        QCOMPARE(window.attachmentField()->text(), app::AttachedWindow::attachedText(root));
        QCOMPARE(window.windowTitle(), u"Relvano"_s);

        // The server's devices and PDA tree.
        QTRY_COMPARE_WITH_TIMEOUT(window.devicePane()->lv_Device()->topLevelItemCount(), 2, Patience);
        app::DownloadPane& pane = *window.downloadPane();
        QTRY_COMPARE_WITH_TIMEOUT(pane.tv_PDA()->topLevelItemCount(), 2, Patience);

        // A download from the window reaches the simulator, and its cell turns sent here.
        pane.tv_PDA()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        pane.chk_TXT(0)->setChecked(true);
        QTest::mouseClick(pane.cmd_Download(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(gridCell(pane, u"PDA 1"_s, 0).startsWith(u"已发"_s), Patience);
        QVERIFY2(radio.waitForLine(u"^download complete PDA 1: 300 bytes"_s).hasMatch(),
                 qPrintable(radio.transcript()));
        // 更新 goes as update for the ticked PDA: the table it holds whole stays, and the pane says so.
        QTest::mouseClick(pane.cmd_Update(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pane.lblUpdateResult()->text(), app::DownloadPane::updateResultText(0, 1), Patience);
        window.cmd_Main_Click(2);
        QDir(QStringLiteral(RELVANO_BINARY_DIR)).mkpath(u"screenshots"_s);
        window.grab().save(QStringLiteral(RELVANO_BINARY_DIR "/screenshots/attached-window.png"));

        // The server goes away: the window says so and greys its buttons; it comes back by itself.
        server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!attached.attached(), Patience);
        QCOMPARE(window.attachmentField()->text(), app::AttachedWindow::lostText(root));
        QVERIFY(!pane.cmd_Download()->isEnabled());
        QVERIFY(!pane.cmd_Update()->isEnabled());
        QVERIFY(!window.cmd_Main(3)->isEnabled());
        Child again{u"relvano (again)"_s};
        startServer(again);
        QTRY_VERIFY_WITH_TIMEOUT(attached.attached(), Patience);
        QVERIFY(pane.cmd_Download()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(window.devicePane()->lv_Device()->topLevelItemCount(), 2, Patience);

        // Closing the window leaves the server running, and it goes on storing uploads.
        window.close();
        radio.write(u"send 2 O002.TXT hello"_s);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.filePath(u"TXT/O002.TXT"_s)), Patience);
        QCOMPARE(again.process().state(), QProcess::Running);
    }

    void withoutAServerTheWindowWaitsAFewSecondsThenSaysNone() {
        QVERIFY(!app::AttachedWindow::serverAnswers(folder.path(), 300));
    }
};

QTEST_MAIN(AttachedWindowTest)
#include "AttachedWindowTest.moc"
