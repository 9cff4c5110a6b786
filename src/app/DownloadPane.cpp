/*
 * Builds the download console's widgets and turns clicks into signals. Checks flow outwards: the
 * buttons read the PDA tree and the table boxes at the moment of the click and pass them on as
 * node texts and box indexes. Progress flows inwards through showDownloadCell, which finds or
 * appends the grid row, rewrites one cell and keeps m_failedCells in step with the states stored
 * in the items. That count and m_operable together decide when a resend is offered, on the button
 * and in the context menu. m_checkingAll mutes the tree's change handler while the pane itself
 * alters the tree.
 */
#include "DownloadPane.h"

#include "Twips.h"
#include "console/DownloadConsole.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace relvano::app {

using console::DownloadCell;
using console::DownloadConsole;
using console::DownloadState;

namespace {

// A grid cell's item keeps its cell's state here, so a change can tell what it was before.
constexpr int StateRole = Qt::UserRole;

// How a grid cell of each state looks: its short word, the tooltip's full one, and its colours
// (0: the grid's own). Failed cells must catch the eye; sent and sending ones are told apart at a
// glance. In the order of DownloadState.
struct StateLook {
    const char16_t* word;
    const char16_t* description;
    QRgb background;
    QRgb text;
};
// Indexed by the state's number, so an entry's place matters as much as its content.
constexpr StateLook StateLooks[] = {
    {u"排队", u"排队等待发送", 0, 0},
    {u"发送", u"正在发送", qRgb(0xFF, 0xEB, 0x9C), qRgb(0x7A, 0x4A, 0x00)},
    {u"已发", u"全部发送成功", qRgb(0xC6, 0xEF, 0xCE), qRgb(0x00, 0x61, 0x00)},
    {u"失败", u"发送失败", qRgb(0xF4, 0xB6, 0xB6), qRgb(0x9C, 0x00, 0x06)},
};
static_assert(int(DownloadState::Queued) == 0 && int(DownloadState::Failed) == 3);

// 0 can stand for "no colour" because qRgb sets the alpha byte to 0xFF: even black is not 0. The
// invalid QVariant clears the role, so a cell that leaves a coloured state gets the grid's own
// look back.
QVariant colourOrNone(QRgb colour) {
    return colour == 0 ? QVariant() : QVariant(QColor(colour));
}

// Grid column of a table (its box index + 1), or -1 for a table that is none of the boxes.
int gridColumnOf(const QString& table) {
    // Column 0 holds the row labels, so box 0 belongs to column 1 and box 7 to column 8.
    for (int index = 0; index < DownloadConsole::TableCount; ++index) {
        if (DownloadConsole::tableCaption(index) == table)
            return index + 1;
    }
    return -1;
}

QTableWidgetItem* centredItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// The widgets are made without a parent and get one when the layouts below take them in.
// m_gridMenu has to be declared before its two actions, because members are initialized in
// declaration order and the actions are added through it.
DownloadPane::DownloadPane(QWidget* parent)
    : QWidget(parent)
    , m_pdaTree(new QTreeWidget)
    , m_selectAll(new QCheckBox(QStringLiteral("全选")))
    , m_counter(new QLabel(DownloadConsole::pdaCounterText(0)))
    , m_grid(new QTableWidget)
    , m_download(new QPushButton(QStringLiteral("下载")))
    , m_broadcast(new QPushButton(QStringLiteral("广播下载")))
    , m_resend(new QPushButton(QStringLiteral("重发失败")))
    , m_update(new QPushButton(QStringLiteral("更新")))
    , m_updateResult(new QLabel)
    , m_gridMenu(new QMenu(this))
    , m_resendRow(m_gridMenu->addAction(QStringLiteral("重发本行失败的表")))
    , m_resendAll(m_gridMenu->addAction(QStringLiteral("重发全部失败的表"))) {
    m_pdaTree->setObjectName(QStringLiteral("tv_PDA"));
    m_pdaTree->setHeaderHidden(true);
    m_pdaTree->setRootIsDecorated(false);
    m_selectAll->setObjectName(QStringLiteral("chk_All"));
    m_counter->setObjectName(QStringLiteral("lblPDACount"));
    m_grid->setObjectName(QStringLiteral("MSHFG_View"));
    m_download->setObjectName(QStringLiteral("cmd_Download"));
    m_broadcast->setObjectName(QStringLiteral("cmd_Broadcast"));
    m_resend->setObjectName(QStringLiteral("cmd_Resend"));
    m_resend->setToolTip(QStringLiteral("重发选中行失败的表；没有选中行时重发全部失败的表"));
    m_resend->setEnabled(false); // until a cell fails
    m_update->setObjectName(QStringLiteral("cmd_Update"));
    m_update->setToolTip(QStringLiteral("只向选中的PDA发送它们上次完整收到之后有变化的表"));
    m_updateResult->setObjectName(QStringLiteral("lblUpdateResult"));
    m_updateResult->setWordWrap(true);
    m_gridMenu->setObjectName(QStringLiteral("mnu_Grid"));
    m_resendRow->setObjectName(QStringLiteral("mnu_ResendRow"));
    m_resendAll->setObjectName(QStringLiteral("mnu_ResendAll"));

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
    // Needs m_grid only, and runs while m_gridRows is still empty.
    ShowMSHFGTitle();

    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(tableFrame);
    rightColumn->addWidget(resultFrame, 1);

    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(m_download);
    buttonColumn->addWidget(m_broadcast);
    buttonColumn->addWidget(m_resend);
    buttonColumn->addWidget(m_update);
    buttonColumn->addWidget(m_updateResult);
    buttonColumn->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(pdaFrame, 1);
    layout->addLayout(rightColumn, 3);
    layout->addLayout(buttonColumn);

    // clicked, unlike toggled, is not emitted when code calls setChecked, so setting the box from
    // code leaves the tree's checks alone.
    connect(m_selectAll, &QCheckBox::clicked, this, &DownloadPane::chk_All_Click);
    connect(m_pdaTree, &QTreeWidget::itemChanged, this, &DownloadPane::tv_PDA_NodeCheck);
    connect(m_download, &QPushButton::clicked, this,
            [this] { Q_EMIT downloadRequested(checkedPdaNodeTexts(), checkedTables()); });
    connect(m_broadcast, &QPushButton::clicked, this, [this] { Q_EMIT broadcastRequested(checkedTables()); });
    connect(m_resend, &QPushButton::clicked, this, &DownloadPane::cmd_Resend_Click);
    connect(m_update, &QPushButton::clicked, this, [this] { Q_EMIT updateRequested(checkedPdaNodeTexts()); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, &DownloadPane::showGridMenu);
    // The menu is opened with popup, which returns at once, so the row is remembered in m_menuRow
    // until the entry is chosen. Rows are not moved or removed meanwhile, so the number still
    // fits; for -1 item returns null and no signal goes out.
    connect(m_resendRow, &QAction::triggered, this, [this] {
        if (const QTableWidgetItem* label = m_grid->item(m_menuRow, 0))
            Q_EMIT resendRequested({label->text()});
    });
    connect(m_resendAll, &QAction::triggered, this, [this] { Q_EMIT resendRequested({}); });
}

// Sets up the empty grid. The row count goes to 0 here without touching m_gridRows, so this may
// run only while that hash is empty; otherwise its row numbers would point at rows that are gone.
void DownloadPane::ShowMSHFGTitle() {
    m_grid->setColumnCount(DownloadConsole::GridColumnCount);
    m_grid->setRowCount(0); // a row comes with the first cell of its row label
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The table columns are narrow: "已发 2/2" wraps after its state word onto a second line.
    m_grid->setWordWrap(true);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Two text lines and 6 pixels of room: a line spacing of 17 gives rows 40 pixels high. The
    // height is fixed, so rows do not jump as cell texts change.
    m_grid->verticalHeader()->setDefaultSectionSize(2 * m_grid->fontMetrics().lineSpacing() + 6);
    for (int column = 0; column < DownloadConsole::GridColumnCount; ++column) {
        auto* title = new QTableWidgetItem(DownloadConsole::gridTitle(column));
        title->setTextAlignment(Qt::AlignCenter);
        m_grid->setHorizontalHeaderItem(column, title);
        m_grid->setColumnWidth(column, twipsToPixels(DownloadConsole::gridColumnWidthTwips(column), this));
    }
}

// Null for an index outside the boxes, so callers with an unchecked index must test the result.
QCheckBox* DownloadPane::chk_TXT(int index) const {
    return index >= 0 && index < DownloadConsole::TableCount ? m_tables[index] : nullptr;
}

// Clearing and filling the tree can emit itemChanged for nodes; m_checkingAll keeps
// tv_PDA_NodeCheck from recounting a half-built tree.
void DownloadPane::showPdaTree(const QList<devices::PdaNode>& nodes, const QIcon& pdaImage) {
    m_checkingAll = true;
    m_pdaTree->clear();
    for (const devices::PdaNode& node : nodes) {
        auto* item = new QTreeWidgetItem(m_pdaTree, QStringList{node.text});
        item->setData(0, Qt::UserRole, node.key);
        item->setIcon(0, pdaImage);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so the unchecked state is set
        // explicitly.
        item->setCheckState(0, Qt::Unchecked);
    }
    m_checkingAll = false;
}

// Takes the same steps as showPdaTree for one node, without clearing. The guard is needed here
// too, as the item is already in the tree when its icon and check state are set.
void DownloadPane::appendPdaNode(const devices::PdaNode& node, const QIcon& pdaImage) {
    m_checkingAll = true;
    auto* item = new QTreeWidgetItem(m_pdaTree, QStringList{node.text});
    item->setData(0, Qt::UserRole, node.key);
    item->setIcon(0, pdaImage);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    m_checkingAll = false;
}

// Called again for the same cell as its download advances. The item's stored state is the only
// record of what the cell was before, so it has to be read for the failure count before it is
// overwritten at the end.
void DownloadPane::showDownloadCell(const DownloadCell& cell) {
    const int column = gridColumnOf(cell.table);
    // Leaves before gridRowOf, which would otherwise append a row for a table that has no column.
    if (column < 0)
        return;
    const int row = gridRowOf(cell.row);

    // Updated in place: a download changes its cell once per chunk report.
    QTableWidgetItem* item = m_grid->item(row, column);
    // A new item has no earlier state to take off the count. For an existing one the old failure
    // is subtracted first and the new one added after: a cell that fails twice in a row goes from
    // 1 to 0 and back to 1, so it counts once.
    if (!item) {
        item = centredItem(QString());
        m_grid->setItem(row, column, item);
    } else if (item->data(StateRole).toInt() == int(DownloadState::Failed)) {
        --m_failedCells;
    }
    if (cell.state == DownloadState::Failed)
        ++m_failedCells;
    // The same condition as in setOperable; the two must agree, since either the count or the
    // operable flag may change last.
    m_resend->setEnabled(m_operable && m_failedCells > 0);

    const StateLook& look = StateLooks[int(cell.state)];
    const QString chunks = QString::number(cell.sentChunks) + u'/' + QString::number(cell.chunkCount);
    QString tip =
        cell.row + u' ' + cell.table + u'：' + QString::fromUtf16(look.description) + u"，已发 " + chunks + u" 块";
    if (cell.state == DownloadState::Failed)
        tip += u"\n原因：" + cell.reason;
    // With 1 of 4 chunks sent in the sending state the text is "发送 1/4".
    item->setText(QString::fromUtf16(look.word) + u' ' + chunks);
    item->setToolTip(tip);
    item->setData(StateRole, int(cell.state));
    item->setData(Qt::BackgroundRole, colourOrNone(look.background));
    item->setData(Qt::ForegroundRole, colourOrNone(look.text));
}

// Finds the row through the hash instead of searching the grid. The row count before the insertion
// is the new row's number, so the first label gets row 0. Sorting the grid or removing a row would
// make the stored numbers wrong.
int DownloadPane::gridRowOf(const QString& rowLabel) {
    const auto found = m_gridRows.constFind(rowLabel);
    if (found != m_gridRows.cend())
        return *found;
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    m_grid->setItem(row, 0, centredItem(rowLabel));
    m_gridRows.insert(rowLabel, row);
    return row;
}

// Starts at column 1, as column 0 is the label and carries no state. Cells without an item have
// had no download shown and are passed over.
bool DownloadPane::rowHasFailedCell(int row) const {
    for (int column = 1; column < DownloadConsole::GridColumnCount; ++column) {
        const QTableWidgetItem* item = m_grid->item(row, column);
        if (item && item->data(StateRole).toInt() == int(DownloadState::Failed))
            return true;
    }
    return false;
}

QString DownloadPane::updateResultText(int queued, int unchanged) {
    return u"更新：" + QString::number(queued) + u" 个表排队，" + QString::number(unchanged) + u" 个未变";
}

void DownloadPane::showUpdateResult(int queued, int unchanged) {
    m_updateResult->setText(updateResultText(queued, unchanged));
}

// The selection model gives the rows in no promised order, so they are sorted by number to read
// from top to bottom. The label item is there for each row because gridRowOf sets it when it
// inserts the row.
QStringList DownloadPane::selectedRowLabels() const {
    QList<int> rows;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows(0))
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QStringList labels;
    for (int row : rows)
        labels.append(m_grid->item(row, 0)->text());
    return labels;
}

// The flag is kept as well as applied, because showDownloadCell and showGridMenu need it later,
// when a cell fails or the menu opens.
void DownloadPane::setOperable(bool operable) {
    m_operable = operable;
    m_download->setEnabled(operable);
    m_broadcast->setEnabled(operable);
    m_update->setEnabled(operable);
    m_resend->setEnabled(operable && m_failedCells > 0);
}

// Without a selection the list is empty, which the signal defines as every row. Selected rows are
// passed on whether or not they have a failed cell.
void DownloadPane::cmd_Resend_Click() {
    Q_EMIT resendRequested(selectedRowLabels());
}

// The position is in the viewport's coordinates, which rowAt expects and which mapToGlobal must
// start from. Below the last row rowAt gives -1, and the entry for one row is greyed.
void DownloadPane::showGridMenu(const QPoint& position) {
    m_menuRow = m_grid->rowAt(position.y());
    m_resendRow->setEnabled(m_operable && m_menuRow >= 0 && rowHasFailedCell(m_menuRow));
    m_resendAll->setEnabled(m_operable && m_failedCells > 0);
    m_gridMenu->popup(m_grid->viewport()->mapToGlobal(position));
}

void DownloadPane::chk_All_Click() {
    const bool checked = m_selectAll->isChecked();
    // Each setCheckState that changes a node emits itemChanged. Without the guard each one would
    // walk the whole tree to recount it; the counter is set once after the loop instead.
    m_checkingAll = true;
    for (int row = 0; row < m_pdaTree->topLevelItemCount(); ++row)
        m_pdaTree->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_checkingAll = false;
    m_counter->setText(DownloadConsole::pdaCounterText(checked ? m_pdaTree->topLevelItemCount() : 0));
}

// Runs for a change of any item data, not just the check, so it recounts from the tree instead of
// adding or subtracting one.
void DownloadPane::tv_PDA_NodeCheck(QTreeWidgetItem* item, int column) {
    if (m_checkingAll || column != 0)
        return;
    m_counter->setText(DownloadConsole::pdaCounterText(int(checkedPdaNodeTexts().size())));
}

// Gives the nodes' visible texts, not the keys stored under Qt::UserRole.
QStringList DownloadPane::checkedPdaNodeTexts() const {
    QStringList texts;
    for (int row = 0; row < m_pdaTree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pdaTree->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            texts.append(item->text(0));
    }
    return texts;
}

// With boxes 0 and 3 checked the result is 0, 3; with none checked it is empty, and the signals
// are still emitted with the empty list.
QList<int> DownloadPane::checkedTables() const {
    QList<int> tables;
    for (int index = 0; index < DownloadConsole::TableCount; ++index) {
        if (m_tables[index]->isChecked())
            tables.append(index);
    }
    return tables;
}

} // namespace relvano::app
