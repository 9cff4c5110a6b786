// The export's progress in the window: a dialog over the main window during "生成" that names the
// table being exported and its records so far, and closes itself when the run is over.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

class QProgressDialog;
class QWidget;

namespace relvano::app {

class ExportProgressDialog {
public:
    // The dialog is made over the parent when the first run starts; the parent must outlive this.
    explicit ExportProgressDialog(QWidget& parent);

    void exportStarted(int tableCount);
    void tableStarted(const QString& stem, int position);
    void recordsSoFar(const QString& stem, qint64 records);
    void exportFinished();

    // Null until the first run.
    QProgressDialog* dialog() const { return m_dialog; }
    // "正在生成 菜品表（2/13），已写 256 行"
    static QString labelText(const QString& stem, int position, int tableCount, qint64 records);

private:
    void update(bool always);

    QWidget& m_parent;
    QProgressDialog* m_dialog = nullptr;
    QElapsedTimer m_sinceUpdate;
    QString m_stem;
    int m_position = 0;
    int m_tableCount = 0;
    qint64 m_records = 0;
};

} // namespace relvano::app
