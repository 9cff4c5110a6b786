// Where the device views go: the device tree and list, and the download console's PDA tree.
// console::Console implements it for the window and the headless console.
#pragma once

#include "DeviceViewModel.h"

#include <QList>

namespace relvano::devices {

class DeviceViewPort {
public:
    virtual ~DeviceViewPort() = default;

    // The device tree and list, rebuilt as a whole.
    virtual void showDeviceViews(const DeviceViewModel& model) = 0;
    // The download console's PDA tree, rebuilt as a whole (all nodes unchecked).
    virtual void showPdaTree(const QList<PdaNode>& nodes) = 0;
    // One PDA node appended to the PDA tree, unchecked; the other nodes and their checks stay.
    virtual void appendPdaNode(const PdaNode& node) = 0;
};

} // namespace relvano::devices
