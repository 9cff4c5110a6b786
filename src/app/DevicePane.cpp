/*
 * Shows the devices twice, as a tree of groups and as a flat list with one row per device, both
 * filled from the same view model. Each update is compared with the model shown last: when the
 * tree and the row keys are the same, the rows are rewritten in place, otherwise both views are
 * emptied and built anew. In-place updates keep the operator's selection and scroll position. The
 * pane's preferred width is worked out from the list's column widths, which therefore have to be
 * set before the splitter is sized.
 */
#include "DevicePane.h"

#include "Twips.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPalette>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <array>

namespace relvano::app {

namespace {

struct ListColumn {
    const char16_t* header;
    int widthTwips;
};

// The order here is the order of the texts in fillRow, and the two must change together. A twip is
// 1/1440 of an inch, so 2117 of them come to about 141 pixels at 96 dots per inch.
constexpr std::array<ListColumn, DevicePane::ListColumnCount> ListColumns{{
    {u"设备", 2117},
    {u"设备类型", 1942},
    {u"设备编号", 1942},
    {u"设备地址", 1940},
    {u"状态", 1766},
    {u"登录用户", 2117},
    {u"最后活动", 2600},
    {u"上传", 900},
    {u"回复", 900},
}};

// Compares all that rebuild reads from a node, since a tree node is not updated in place.
bool sameNode(const devices::TreeNode& left, const devices::TreeNode& right) {
    return left.key == right.key && left.parentKey == right.parentKey && left.text == right.text &&
           left.image == right.image;
}

} // namespace

QString DevicePane::listHeader(int column) {
    if (column < 0 || column >= ListColumnCount)
        return {};
    return QString::fromUtf16(ListColumns[column].header);
}

int DevicePane::listWidthTwips(int column) {
    if (column < 0 || column >= ListColumnCount)
        return 0;
    return ListColumns[column].widthTwips;
}

// The tree, the list and the splitter are made without a parent; adding them to the splitter and
// the layout makes them children of this pane, which then deletes them.
DevicePane::DevicePane(QWidget* parent)
    : QWidget(parent)
    , m_tree(new QTreeWidget)
    , m_list(new QTreeWidget)
    , m_splitter(new QSplitter(Qt::Horizontal)) {
    m_tree->setObjectName(QStringLiteral("tv_Device"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);

    m_list->setObjectName(QStringLiteral("lv_Device"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(ListColumnCount);
    QStringList headers;
    for (int column = 0; column < ListColumnCount; ++column)
        headers.append(listHeader(column));
    m_list->setHeaderLabels(headers);
    // Every column keeps its width, the last one too, as a report view does.
    m_list->header()->setStretchLastSection(false);
    for (int column = 0; column < ListColumnCount; ++column)
        m_list->setColumnWidth(column, twipsToPixels(listWidthTwips(column), this));

    // The list takes what the window has beyond the tree's width, so all its columns stay in view.
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_list);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // Both widths read the list's columns, so this has to come after setColumnWidth.
    m_splitter->setSizes({treeWidth(), listWidth()});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
}

int DevicePane::treeWidth() const {
    // A tree node shows the same text as the list's first column, one level in.
    return m_list->columnWidth(0) + m_tree->indentation() + 2 * m_tree->frameWidth();
}

int DevicePane::listWidth() const {
    // Counts the vertical scroll bar even while it is hidden, so that its appearance does not
    // cover part of the last column.
    int width = 2 * m_list->frameWidth() + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    for (int column = 0; column < m_list->columnCount(); ++column)
        width += m_list->columnWidth(column);
    return width;
}

// Only the width is worked out here; the height stays the one the layout asks for.
QSize DevicePane::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    return {treeWidth() + m_splitter->handleWidth() + listWidth(), hint.height()};
}

QString DevicePane::staleTip(qint64 quietMinutes) {
    return u"已" + QString::number(quietMinutes) + u"分钟未收到数据";
}

// The item must already belong to a tree widget, because a stale row takes its colour from that
// widget's palette. Every column is written each time, and the empty tip and the default brush
// clear what an earlier stale state left on the item.
void DevicePane::fillRow(QTreeWidgetItem* item, const devices::DeviceRow& row, const QIcon& icon) {
    const QStringList texts{row.device,    row.deviceType, row.deviceNumber, row.address, row.state,
                            row.loginUser, row.lastHeard,  row.uploads,      row.replies};
    const QString tip = row.stale ? staleTip(row.quietMinutes) : QString();
    // Greyed the way a disabled item is, so that the look follows the desktop's colours.
    const QBrush foreground =
        row.stale ? item->treeWidget()->palette().brush(QPalette::Disabled, QPalette::Text) : QBrush();
    for (int column = 0; column < ListColumnCount; ++column) {
        item->setText(column, texts.at(column));
        item->setToolTip(column, tip);
        item->setForeground(column, foreground);
    }
    item->setData(0, Qt::UserRole, row.key);
    item->setIcon(0, icon);
}

// Rows are compared by key and position only: their texts, icons and stale look may differ, as
// fillRow renews them. A device that is added, removed or moved gives false.
bool DevicePane::showsSameDevices(const devices::DeviceViewModel& model) const {
    if (model.tree.size() != m_shown.tree.size() || model.rows.size() != m_shown.rows.size())
        return false;
    for (qsizetype index = 0; index < model.tree.size(); ++index) {
        if (!sameNode(model.tree[index], m_shown.tree[index]))
            return false;
    }
    for (qsizetype index = 0; index < model.rows.size(); ++index) {
        if (model.rows[index].key != m_shown.rows[index].key)
            return false;
    }
    return true;
}

void DevicePane::showDeviceViews(const devices::DeviceViewModel& model, const std::function<QIcon(int)>& imageOf) {
    // The count of items is checked as well, since topLevelItem gives null for an index beyond the
    // list.
    if (showsSameDevices(model) && m_list->topLevelItemCount() == model.rows.size()) {
        for (qsizetype index = 0; index < model.rows.size(); ++index)
            fillRow(m_list->topLevelItem(int(index)), model.rows[index], imageOf(model.rows[index].image));
    } else {
        rebuild(model, imageOf);
    }
    // Kept only after the comparison above, which needs the model of the previous call.
    m_shown = model;
}

void DevicePane::rebuild(const devices::DeviceViewModel& model, const std::function<QIcon(int)>& imageOf) {
    m_tree->clear();
    m_list->clear();
    // Finds a parent's item by its key. A parent has to come before its children in model.tree: a
    // key not met yet gives null, and the node then lands at the top level.
    QHash<QString, QTreeWidgetItem*> nodes;
    for (const devices::TreeNode& node : model.tree) {
        QTreeWidgetItem* parent = node.parentKey.isEmpty() ? nullptr : nodes.value(node.parentKey);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, node.key);
        item->setIcon(0, imageOf(node.image));
        nodes.insert(node.key, item);
    }
    // The group nodes are shown open, so every device is in view.
    m_tree->expandAll();

    // Each item is made inside the list before fillRow gets it, which is what gives it a palette
    // to read.
    for (const devices::DeviceRow& row : model.rows)
        fillRow(new QTreeWidgetItem(m_list), row, imageOf(row.image));
}

} // namespace relvano::app
