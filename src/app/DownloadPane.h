// The download console pane: the PDA tree with a check box per PDA, select-all and its counter,
// the eight table boxes, the result grid with each download's state, the two download buttons, the
// resend button and the update button. What is sent where is decided by the core's DownloadConsole;
// this pane only collects the checks and the rows whose failed tables are to go again.
#pragma once

#include "console/DownloadCell.h"
#include "devices/DeviceViewModel.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <array>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace relvano::app {

class DownloadPane : public QWidget {
    Q_OBJECT

public:
    explicit DownloadPane(QWidget* parent = nullptr);

    // Replaces the PDA tree: one unchecked top-level node per PDA, in the given order. The counter
    // keeps its text until a check handler runs.
    void showPdaTree(const QList<devices::PdaNode>& nodes, const QIcon& pdaImage);

    // Appends one unchecked PDA node; the other nodes keep their checks.
    void appendPdaNode(const devices::PdaNode& node, const QIcon& pdaImage);
    // Shows one cell of the result grid as it is now, in place: its row label's grid row (added
    // below the others when new) and its table's column, "<state> <k>/<n>" (排队, 发送, 已发 or
    // 失败) with a colour per state and a tooltip (the reason when failed). A table that is none of
    // the boxes is ignored.
    void showDownloadCell(const console::DownloadCell& cell);

    // Whether the buttons that send can be used (greyed while an attached window's server is away).
    void setOperable(bool operable);

    // What the last update did, beside its button: "更新：<q> 个表排队，<u> 个未变".
    void showUpdateResult(int queued, int unchanged);
    // The update result's text: "更新：<q> 个表排队，<u> 个未变".
    static QString updateResultText(int queued, int unchanged);

    // The row labels ("PDA 7", "广播") of the selected grid rows, top to bottom.
    QStringList selectedRowLabels() const;

    // The texts of the checked PDA nodes in tree order, and the checked table boxes in index order.
    QStringList checkedPdaNodeTexts() const;
    QList<int> checkedTables() const;

    QTreeWidget* tv_PDA() const { return m_pdaTree; }
    QCheckBox* chk_All() const { return m_selectAll; }
    QLabel* lblPDACount() const { return m_counter; }
    QCheckBox* chk_TXT(int index) const;
    QTableWidget* MSHFG_View() const { return m_grid; }
    QPushButton* cmd_Download() const { return m_download; }
    QPushButton* cmd_Broadcast() const { return m_broadcast; }
    QPushButton* cmd_Resend() const { return m_resend; }
    QPushButton* cmd_Update() const { return m_update; }
    QLabel* lblUpdateResult() const { return m_updateResult; }
    // The grid's context menu and its two entries: this row's failed tables, all failed tables.
    QMenu* mnu_Grid() const { return m_gridMenu; }
    QAction* mnu_ResendRow() const { return m_resendRow; }
    QAction* mnu_ResendAll() const { return m_resendAll; }

Q_SIGNALS:
    void downloadRequested(const QStringList& checkedPdaNodeTexts, const QList<int>& checkedTables);
    void broadcastRequested(const QList<int>& checkedTables);
    // Send the checked PDAs the tables that changed since they received them whole.
    void updateRequested(const QStringList& checkedPdaNodeTexts);
    // Send the failed tables of these grid rows again; an empty list means every row.
    void resendRequested(const QStringList& rowLabels);

private:
    void chk_All_Click();
    void tv_PDA_NodeCheck(QTreeWidgetItem* item, int column);
    void ShowMSHFGTitle();
    // The grid row of a row label, appended when the label is new.
    int gridRowOf(const QString& rowLabel);
    bool rowHasFailedCell(int row) const;
    void cmd_Resend_Click();
    void showGridMenu(const QPoint& position);

    QTreeWidget* m_pdaTree;
    QCheckBox* m_selectAll;
    QLabel* m_counter;
    std::array<QCheckBox*, 8> m_tables{};
    QTableWidget* m_grid;
    QPushButton* m_download;
    QPushButton* m_broadcast;
    QPushButton* m_resend;
    QPushButton* m_update;
    QLabel* m_updateResult;
    QMenu* m_gridMenu;
    QAction* m_resendRow;
    QAction* m_resendAll;
    QHash<QString, int> m_gridRows; // grid row by row label; rows are only ever appended
    int m_failedCells = 0;          // enables the resend button
    bool m_operable = true;
    int m_menuRow = -1; // the grid row the context menu was opened on
    bool m_checkingAll = false;
};

} // namespace relvano::app
