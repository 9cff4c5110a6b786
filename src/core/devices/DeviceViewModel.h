// What the device views and the download console's PDA tree show, built by the core and handed
// to the Console port. Images are numbers of the main image list (1..8).
#pragma once

#include <QList>
#include <QString>

namespace relvano::devices {

struct TreeNode {
    QString key;       // "03_PDA" for a group, "3_12" for a device
    QString parentKey; // empty for a top-level node
    QString text;
    int image = 0;
};

struct DeviceRow {
    QString key; // the key of the device's tree node
    int image = 0;
    QString device;     // "PDA12"
    QString deviceType; // "PDA"
    QString deviceNumber;
    QString address; // four uppercase hex digits
    QString state;
    QString loginUser;
    // Device health, shown after the columns above: when a frame was last heard from the device
    // (local time "YYYY-MM-DD HH:MM:SS", empty when never), uploads stored, replies delivered.
    // All three empty while health tracking is off.
    QString lastHeard;
    QString uploads;
    QString replies;
    // A PDA not heard for the stale limit: how many whole minutes it has been quiet.
    bool stale = false;
    qint64 quietMinutes = 0;
};

struct DeviceViewModel {
    QList<TreeNode> tree; // group nodes first, then devices in store order
    QList<DeviceRow> rows;
};

// One node of the download console's PDA tree (top level, check box, image 4).
struct PdaNode {
    QString key;  // "3_" + text
    QString text; // three characters: "007", or "7  " from the text table
};

} // namespace relvano::devices
