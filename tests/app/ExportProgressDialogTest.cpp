// The export's progress dialog over the main window: shown when a run starts, naming the table
// and its records, and closed when the run is over.
#include "ExportProgressDialog.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTest>

using relvano::app::ExportProgressDialog;
using namespace Qt::StringLiterals;

class ExportProgressDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelNamesTableAndRecords() {
        QCOMPARE(ExportProgressDialog::labelText(u"菜品表"_s, 1, 13, 256), u"正在生成 菜品表（2/13），已写 256 行"_s);
    }

    void shownDuringTheRunAndClosedAfterIt() {
        QWidget window;
        window.show();
        ExportProgressDialog progress(window);
        QVERIFY(progress.dialog() == nullptr);

        progress.exportStarted(13);
        QVERIFY(progress.dialog() != nullptr);
        QVERIFY(progress.dialog()->isVisible());
        QCOMPARE(progress.dialog()->maximum(), 13);

        progress.tableStarted(u"菜品类别表"_s, 0);
        progress.recordsSoFar(u"菜品类别表"_s, 256);
        progress.tableStarted(u"菜品表"_s, 1);
        QCOMPARE(progress.dialog()->labelText(), u"正在生成 菜品表（2/13），已写 0 行"_s);
        QCOMPARE(progress.dialog()->value(), 1);

        progress.exportFinished();
        QVERIFY(!progress.dialog()->isVisible());

        // A second run shows the same dialog again from the start.
        progress.exportStarted(13);
        QVERIFY(progress.dialog()->isVisible());
        QCOMPARE(progress.dialog()->value(), 0);
        progress.exportFinished();
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ExportProgressDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ExportProgressDialogTest.moc"
