#include "DownloadPane.h"

#include "Twips.h"
#include "console/DownloadConsole.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace relvano::app {

using console::DownloadConsole;

DownloadPane::DownloadPane(QWidget* parent)
    : QWidget(parent)
    , m_pdaTree(new QTreeWidget)
    , m_selectAll(new QCheckBox(QStringLiteral("全选")))
    , m_counter(new QLabel(DownloadConsole::pdaCounterText(0)))
    , m_grid(new QTableWidget)
    , m_download(new QPushButton(QStringLiteral("下载")))
    , m_broadcast(new QPushButton(QStringLiteral("广播下载"))) {
    m_pdaTree->setObjectName(QStringLiteral("tv_PDA"));
    m_pdaTree->setHeaderHidden(true);
    m_pdaTree->setRootIsDecorated(false);
    m_selectAll->setObjectName(QStringLiteral("chk_All"));
    m_counter->setObjectName(QStringLiteral("lblPDACount"));
    m_grid->setObjectName(QStringLiteral("MSHFG_View"));
    m_download->setObjectName(QStringLiteral("cmd_Download"));
    m_broadcast->setObjectName(QStringLiteral("cmd_Broadcast"));

    auto* pdaFrame = new QGroupBox(QStringLiteral("无线设备"));
    pdaFrame->setObjectName(QStringLiteral("fra_PDA"));
    auto* pdaLayout = new QVBoxLayout(pdaFrame);
    pdaLayout->addWidget(m_pdaTree, 1);
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(m_selectAll);
    selectRow->addStretch(1);
    selectRow->addWidget(m_counter);
    pdaLayout->addLayout(selectRow);

    auto* tableFrame = new QGroupBox(QStringLiteral("下载内容"));
    tableFrame->setObjectName(QStringLiteral("fra_TXT"));
    auto* tableLayout = new QGridLayout(tableFrame);
    for (int index = 0; index < DownloadConsole::TableCount; ++index) {
        m_tables[index] = new QCheckBox(DownloadConsole::tableCaption(index));
        m_tables[index]->setObjectName(QStringLiteral("chk_TXT_%1").arg(index));
        tableLayout->addWidget(m_tables[index], index / 3, index % 3); // rows 0-2, 3-5, 6-7
    }

    auto* resultFrame = new QGroupBox(QStringLiteral("下载情况"));
    resultFrame->setObjectName(QStringLiteral("fra_Result"));
    auto* resultLayout = new QVBoxLayout(resultFrame);
    resultLayout->addWidget(m_grid);
    ShowMSHFGTitle();

    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(tableFrame);
    rightColumn->addWidget(resultFrame, 1);

    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(m_download);
    buttonColumn->addWidget(m_broadcast);
    buttonColumn->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(pdaFrame, 1);
    layout->addLayout(rightColumn, 3);
    layout->addLayout(buttonColumn);

    connect(m_selectAll, &QCheckBox::clicked, this, &DownloadPane::chk_All_Click);
    connect(m_pdaTree, &QTreeWidget::itemChanged, this, &DownloadPane::tv_PDA_NodeCheck);
    connect(m_download, &QPushButton::clicked, this,
            [this] { Q_EMIT downloadRequested(checkedPdaNodeTexts(), checkedTables()); });
    connect(m_broadcast, &QPushButton::clicked, this, [this] { Q_EMIT broadcastRequested(checkedTables()); });
}

void DownloadPane::ShowMSHFGTitle() {
    m_grid->setColumnCount(DownloadConsole::GridColumnCount);
    m_grid->setRowCount(0); // nothing is ever written below the titles
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int column = 0; column < DownloadConsole::GridColumnCount; ++column) {
        auto* title = new QTableWidgetItem(DownloadConsole::gridTitle(column));
        title->setTextAlignment(Qt::AlignCenter);
        m_grid->setHorizontalHeaderItem(column, title);
        m_grid->setColumnWidth(column, twipsToPixels(DownloadConsole::gridColumnWidthTwips(column), this));
    }
}

QCheckBox* DownloadPane::chk_TXT(int index) const {
    return index >= 0 && index < DownloadConsole::TableCount ? m_tables[index] : nullptr;
}

void DownloadPane::showPdaTree(const QList<devices::PdaNode>& nodes, const QIcon& pdaImage) {
    m_checkingAll = true;
    m_pdaTree->clear();
    for (const devices::PdaNode& node : nodes) {
        auto* item = new QTreeWidgetItem(m_pdaTree, QStringList{node.text});
        item->setData(0, Qt::UserRole, node.key);
        item->setIcon(0, pdaImage);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    m_checkingAll = false;
}

void DownloadPane::appendPdaNode(const devices::PdaNode& node, const QIcon& pdaImage) {
    m_checkingAll = true;
    auto* item = new QTreeWidgetItem(m_pdaTree, QStringList{node.text});
    item->setData(0, Qt::UserRole, node.key);
    item->setIcon(0, pdaImage);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    m_checkingAll = false;
}

void DownloadPane::showDownloadCell(const console::DownloadCell& cell) {
    (void)cell;
}

void DownloadPane::chk_All_Click() {
    const bool checked = m_selectAll->isChecked();
    m_checkingAll = true;
    for (int row = 0; row < m_pdaTree->topLevelItemCount(); ++row)
        m_pdaTree->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_checkingAll = false;
    m_counter->setText(DownloadConsole::pdaCounterText(checked ? m_pdaTree->topLevelItemCount() : 0));
}

void DownloadPane::tv_PDA_NodeCheck(QTreeWidgetItem* item, int column) {
    if (m_checkingAll || column != 0)
        return;
    m_counter->setText(DownloadConsole::pdaCounterText(int(checkedPdaNodeTexts().size())));
}

QStringList DownloadPane::checkedPdaNodeTexts() const {
    QStringList texts;
    for (int row = 0; row < m_pdaTree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pdaTree->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            texts.append(item->text(0));
    }
    return texts;
}

QList<int> DownloadPane::checkedTables() const {
    QList<int> tables;
    for (int index = 0; index < DownloadConsole::TableCount; ++index) {
        if (m_tables[index]->isChecked())
            tables.append(index);
    }
    return tables;
}

} // namespace relvano::app
