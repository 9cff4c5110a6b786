// The download console pane: the PDA tree with a check box per PDA, select-all and its counter,
// the eight table boxes, the result grid and the two buttons. What is sent where is decided by the
// core's DownloadConsole; this pane only collects the checks.
#pragma once

#include "console/DownloadCell.h"
#include "devices/DeviceViewModel.h"

#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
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
    // Shows one cell of the result grid as it is now (adding its row when new).
    void showDownloadCell(const console::DownloadCell& cell);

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

Q_SIGNALS:
    void downloadRequested(const QStringList& checkedPdaNodeTexts, const QList<int>& checkedTables);
    void broadcastRequested(const QList<int>& checkedTables);

private:
    void chk_All_Click();
    void tv_PDA_NodeCheck(QTreeWidgetItem* item, int column);
    void ShowMSHFGTitle();

    QTreeWidget* m_pdaTree;
    QCheckBox* m_selectAll;
    QLabel* m_counter;
    std::array<QCheckBox*, 8> m_tables{};
    QTableWidget* m_grid;
    QPushButton* m_download;
    QPushButton* m_broadcast;
    bool m_checkingAll = false;
};

} // namespace relvano::app
