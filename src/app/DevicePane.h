// The device pane: the device tree grouped by type on the left, the device list with one row per
// device on the right, both rebuilt as a whole from the core's view model.
#pragma once

#include "devices/DeviceViewModel.h"

#include <QIcon>
#include <QWidget>
#include <functional>

class QSplitter;
class QTreeWidget;

namespace relvano::app {

class DevicePane : public QWidget {
    Q_OBJECT

public:
    static constexpr int ListColumnCount = 6;

    explicit DevicePane(QWidget* parent = nullptr);

    // Replaces both views; images are numbers of the image list, looked up through imageOf.
    void showDeviceViews(const devices::DeviceViewModel& model, const std::function<QIcon(int)>& imageOf);

    // Header and width in twips of list column 0..5; empty text and 0 for other columns.
    static QString listHeader(int column);
    static int listWidthTwips(int column);

    QTreeWidget* tv_Device() const { return m_tree; }
    QTreeWidget* lv_Device() const { return m_list; }

    // Wide enough for the tree and for every column of the list at its width, with room for a
    // vertical scroll bar: the window opens at least this wide.
    QSize sizeHint() const override;

private:
    int treeWidth() const;
    int listWidth() const;

    QTreeWidget* m_tree;
    QTreeWidget* m_list;
    QSplitter* m_splitter;
};

} // namespace relvano::app
