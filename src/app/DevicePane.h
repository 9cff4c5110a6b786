// The device pane: the device tree grouped by type on the left, the device list with one row per
// device on the right, both from the core's view model. The list's last three columns show each
// device's health; a stale PDA's row is greyed and says in its tooltip how long it has been quiet.
#pragma once

#include "devices/DeviceViewModel.h"

#include <QIcon>
#include <QWidget>
#include <functional>

class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace relvano::app {

class DevicePane : public QWidget {
    Q_OBJECT

public:
    // The six columns of the device list, then the three health columns.
    static constexpr int ListColumnCount = 9;

    explicit DevicePane(QWidget* parent = nullptr);

    // Shows the model; images are numbers of the image list, looked up through imageOf. When the
    // tree and the devices listed are the ones shown, the rows are updated in place (the selection
    // and the scroll position stay); otherwise both views are rebuilt.
    void showDeviceViews(const devices::DeviceViewModel& model, const std::function<QIcon(int)>& imageOf);

    // Header and width in twips of list column 0..8; empty text and 0 for other columns.
    static QString listHeader(int column);
    static int listWidthTwips(int column);
    // The tooltip of a stale PDA's row.
    static QString staleTip(qint64 quietMinutes);

    QTreeWidget* tv_Device() const { return m_tree; }
    QTreeWidget* lv_Device() const { return m_list; }

    // Wide enough for the tree and for every column of the list at its width, with room for a
    // vertical scroll bar: the window opens at least this wide.
    QSize sizeHint() const override;

private:
    int treeWidth() const;
    int listWidth() const;
    void rebuild(const devices::DeviceViewModel& model, const std::function<QIcon(int)>& imageOf);
    bool showsSameDevices(const devices::DeviceViewModel& model) const;
    static void fillRow(QTreeWidgetItem* item, const devices::DeviceRow& row, const QIcon& icon);

    QTreeWidget* m_tree;
    QTreeWidget* m_list;
    QSplitter* m_splitter;
    devices::DeviceViewModel m_shown;
};

} // namespace relvano::app
