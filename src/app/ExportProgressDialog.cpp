#include "ExportProgressDialog.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>

namespace relvano::app {

namespace {

// Often enough for the count to move, rarely enough to leave the export its speed.
constexpr qint64 UpdateIntervalMs = 100;

} // namespace

ExportProgressDialog::ExportProgressDialog(QWidget& parent)
    : m_parent(parent) {}

QString ExportProgressDialog::labelText(const QString& stem, int position, int tableCount, qint64 records) {
    return u"正在生成 " + stem + u"（" + QString::number(position + 1) + u'/' + QString::number(tableCount) +
           u"），已写 " + QString::number(records) + u" 行";
}

void ExportProgressDialog::exportStarted(int tableCount) {
    if (!m_dialog) {
        m_dialog = new QProgressDialog(&m_parent);
        m_dialog->setObjectName(QStringLiteral("dlg_ExportProgress"));
        m_dialog->setWindowTitle(QStringLiteral("生成"));
        m_dialog->setCancelButton(nullptr); // a run cannot be stopped half way: a table is written whole or not
        // Not modal: a modal dialog lets every waiting event run whenever its value changes.
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
    }
    m_tableCount = tableCount;
    m_dialog->setRange(0, tableCount);
    m_dialog->setValue(0);
    m_dialog->show();
}

void ExportProgressDialog::tableStarted(const QString& stem, int position) {
    m_stem = stem;
    m_position = position;
    m_records = 0;
    update(true);
}

void ExportProgressDialog::recordsSoFar(const QString& stem, qint64 records) {
    m_stem = stem;
    m_records = records;
    update(false);
}

void ExportProgressDialog::exportFinished() {
    if (m_dialog)
        m_dialog->hide();
}

void ExportProgressDialog::update(bool always) {
    if (!m_dialog)
        return;
    if (!always && m_sinceUpdate.isValid() && m_sinceUpdate.elapsed() < UpdateIntervalMs)
        return;
    m_sinceUpdate.start();
    m_dialog->setLabelText(labelText(m_stem, m_position, m_tableCount, m_records));
    m_dialog->setValue(m_position);
    // The export runs on the event loop's thread: the dialog is painted here, and nothing else
    // runs (no input, no sockets, no timers), so no handler of the server runs inside the export.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

} // namespace relvano::app
