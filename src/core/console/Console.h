// The one port through which the core talks to the operator. The part every layer reports through
// (boxes, activity list, status panels) is the foundation's OperatorPort; the device views are the
// devices' DeviceViewPort; the export's progress is its ExportProgress; the window's own views are
// added here. The Qt main window and the headless console implement it; tests use a recording
// console.
#pragma once

#include "console/DownloadCell.h"
#include "devices/DeviceViewPort.h"
#include "export/ExportProgress.h"
#include "foundation/OperatorPort.h"

#include <QList>
#include <QString>

namespace relvano::console {

class Console : public foundation::OperatorPort, public devices::DeviceViewPort, public exports::ExportProgress {
public:
    // Image files 1..8 of the image list: a path, or empty text for an image that is missing.
    virtual void setImages(const QList<QString>& iconPaths) = 0;
    // Sets the window icon to image 1 and gives the status panels images 6, 7 and 8.
    virtual void applyWindowImages() = 0;

    // One cell of the download grid changed (or appeared): its state as it is now.
    virtual void showDownloadCell(const DownloadCell& cell) = 0;

    // How many upload notifications wait in the journal for the host; called when it changes.
    virtual void showWaitingNotifications(qsizetype waiting) = 0;
};

} // namespace relvano::console
