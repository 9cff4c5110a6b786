#include "DevicePane.h"

#include "Twips.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QScrollBar>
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

constexpr std::array<ListColumn, DevicePane::ListColumnCount> ListColumns{{
    {u"设备", 2117},
    {u"设备类型", 1942},
    {u"设备编号", 1942},
    {u"设备地址", 1940},
    {u"状态", 1766},
    {u"登录用户", 2117},
}};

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
    int width = 2 * m_list->frameWidth() + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    for (int column = 0; column < m_list->columnCount(); ++column)
        width += m_list->columnWidth(column);
    return width;
}

QSize DevicePane::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    return {treeWidth() + m_splitter->handleWidth() + listWidth(), hint.height()};
}

void DevicePane::showDeviceViews(const devices::DeviceViewModel& model, const std::function<QIcon(int)>& imageOf) {
    m_tree->clear();
    m_list->clear();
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

    for (const devices::DeviceRow& row : model.rows) {
        auto* item = new QTreeWidgetItem(
            m_list, QStringList{row.device, row.deviceType, row.deviceNumber, row.address, row.state, row.loginUser});
        item->setData(0, Qt::UserRole, row.key);
        item->setIcon(0, imageOf(row.image));
    }
}

} // namespace relvano::app
