// The part of the operator's console that every layer reports through: modal message boxes, the
// activity list and the status panels. The window and the headless console implement it, with the
// views of console::Console on top.
#pragma once

#include <QString>

namespace relvano::foundation {

// None: a plain box without an icon, as the boxes that only name the application show.
enum class MessageIcon { Information, Question, Warning, Critical, None };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// The application's title, used by the message boxes that name it.
inline constexpr char16_t ApplicationTitle[] = u"Relvano";

class OperatorPort {
public:
    virtual ~OperatorPort() = default;

    // A modal message box; returns when the operator has answered.
    virtual MessageAnswer showMessage(const QString& title, const QString& text, MessageIcon icon,
                                      MessageButtons buttons) = 0;

    // The activity list.
    virtual void appendActivity(const QString& line) = 0;
    virtual void clearActivity() = 0;

    // Status panels 1 to 3 of the status bar.
    virtual void setStatusText(int panel, const QString& text) = 0;
};

} // namespace relvano::foundation
