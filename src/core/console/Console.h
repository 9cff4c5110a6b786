// The one port through which the core talks to the operator. The Qt main window and the headless
// console implement it; tests use a recording console.
#pragma once

#include "devices/DeviceViewModel.h"

#include <QList>
#include <QString>

namespace relvano::console {

// None: a plain box without an icon, as the boxes that only name the application show.
enum class MessageIcon { Information, Question, Warning, Critical, None };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// The application's title, used by the message boxes that name it.
inline constexpr char16_t ApplicationTitle[] = u"Relvano";

class Console {
public:
    virtual ~Console() = default;

    // A modal message box; returns when the operator has answered.
    virtual MessageAnswer showMessage(const QString& title, const QString& text, MessageIcon icon,
                                      MessageButtons buttons) = 0;

    // The activity list.
    virtual void appendActivity(const QString& line) = 0;
    virtual void clearActivity() = 0;

    // Status panels 1 to 3 of the status bar.
    virtual void setStatusText(int panel, const QString& text) = 0;

    // The device tree and list, rebuilt as a whole.
    virtual void showDeviceViews(const devices::DeviceViewModel& model) = 0;
    // The download console's PDA tree, rebuilt as a whole (all nodes unchecked).
    virtual void showPdaTree(const QList<devices::PdaNode>& nodes) = 0;

    // Image files 1..8 of the image list: a path, or empty text for an image that is missing.
    virtual void setImages(const QList<QString>& iconPaths) = 0;
    // Sets the window icon to image 1 and gives the status panels images 6, 7 and 8.
    virtual void applyWindowImages() = 0;
};

} // namespace relvano::console
