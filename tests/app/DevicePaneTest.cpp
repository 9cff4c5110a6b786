// The device pane in the main window at the window's default size: every column of the device
// list is in view at its width, with a few devices and with more than the list can show at once.
#include "DevicePane.h"
#include "MainWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

using namespace relvano;
using namespace Qt::StringLiterals;

namespace {

// Builds one group node with a child node and a list row for each PDA, numbered from 1. A row and
// its tree node carry the same key, such as "3_2" for PDA 2.
devices::DeviceViewModel devicesModel(int pdas) {
    devices::DeviceViewModel model;
    model.tree.append({u"03_PDA"_s, {}, u"PDA"_s, 4});
    for (int number = 1; number <= pdas; ++number) {
        const QString key = u"3_"_s + QString::number(number);
        model.tree.append({key, u"03_PDA"_s, u"PDA"_s + QString::number(number), 4});
        devices::DeviceRow row;
        row.key = key;
        row.image = 4;
        row.device = u"PDA"_s + QString::number(number);
        row.deviceType = u"PDA"_s;
        row.deviceNumber = QString::number(number);
        // Four upper-case hex digits counted from 0x100: PDA 3 gets "0103" and PDA 200 gets
        // "01C8".
        row.address = QString::number(0x100 + number, 16).toUpper().rightJustified(4, u'0');
        row.state = u"1"_s;
        row.loginUser = u"服务员"_s + QString::number(number);
        // The widest texts the columns hold.
        row.lastHeard = u"2026-12-17 09:05:07"_s;
        row.uploads = u"12345"_s;
        row.replies = u"12345"_s;
        model.rows.append(row);
    }
    return model;
}

} // namespace

class DevicePaneTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the two slots by the _data suffix and runs the test once for each row that
    // slot adds.
    void everyColumnIsInViewAtTheDefaultSize_data();
    void everyColumnIsInViewAtTheDefaultSize();
};

void DevicePaneTest::everyColumnIsInViewAtTheDefaultSize_data() {
    QTest::addColumn<int>("pdas");
    QTest::newRow("a few devices") << 3;
    QTest::newRow("more than fit, with a vertical scroll bar") << 200;
}

void DevicePaneTest::everyColumnIsInViewAtTheDefaultSize() {
    QFETCH(int, pdas);
    app::MainWindow window;
    // The icon callback returns empty icons, so the test needs no picture files.
    window.devicePane()->showDeviceViews(devicesModel(pdas), [](int) { return QIcon(); });
    window.show();
    // Widths and scroll bars are measured only after the window is exposed, when its layout has
    // been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTreeWidget* list = window.devicePane()->lv_Device();
    int columns = 0;
    for (int column = 0; column < list->columnCount(); ++column) {
        // Twips are 1440 to the inch, and adding 720 rounds to the nearest pixel: at 96 dpi, 1000
        // twips give 96720 / 1440 = 67.
        QCOMPARE(list->columnWidth(column), (app::DevicePane::listWidthTwips(column) * list->logicalDpiX() + 720) / 1440);
        columns += list->columnWidth(column);
    }
    // The viewport leaves out the vertical scroll bar, so the 200-row case has to fit the same
    // columns into less width.
    QVERIFY2(columns <= list->viewport()->width(),
             qPrintable(u"columns %1 px, list shows %2 px"_s.arg(columns).arg(list->viewport()->width())));
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    // The limit of 100 only tells the two data rows apart: 3 devices must show no bar, 200 must
    // show one.
    QCOMPARE(list->verticalScrollBar()->isVisible(), pdas > 100);
    // The tree beside it shows its nodes whole.
    QTreeWidget* tree = window.devicePane()->tv_Device();
    QVERIFY(!tree->horizontalScrollBar()->isVisible());
}

// Written out in place of QTEST_MAIN because the platform must be chosen before QApplication is
// constructed. A platform already set in the environment is kept.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    DevicePaneTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DevicePaneTest.moc"
