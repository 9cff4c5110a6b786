// A Console that records everything the core shows and answers message boxes with set answers.
#pragma once

#include "console/Console.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace relvano::testing {

class RecordingConsole : public console::Console {
public:
    struct Message {
        QString title;
        QString text;
        foundation::MessageIcon icon;
        foundation::MessageButtons buttons;
    };

    foundation::MessageAnswer showMessage(const QString& title, const QString& text, foundation::MessageIcon icon,
                                          foundation::MessageButtons buttons) override;
    void appendActivity(const QString& line) override;
    void clearActivity() override;
    void setStatusText(int panel, const QString& text) override;
    void showDeviceViews(const devices::DeviceViewModel& model) override;
    void showPdaTree(const QList<devices::PdaNode>& nodes) override;
    void appendPdaNode(const devices::PdaNode& node) override;
    void setImages(const QList<QString>& iconPaths) override;
    void applyWindowImages() override;
    void showDownloadCell(const console::DownloadCell& cell) override;
    void showWaitingNotifications(qsizetype waiting) override { waitingHistory.append(waiting); }

    // Answer for the next Yes/No questions (default No); OK boxes answer Ok.
    foundation::MessageAnswer questionAnswer = foundation::MessageAnswer::No;

    QList<Message> messages;
    QStringList activity;
    int activityClears = 0;
    QString status[4];         // panels 1..3
    QStringList statusHistory; // every text set on panel 1, in order
    devices::DeviceViewModel deviceViews;
    int deviceViewUpdates = 0;
    QList<devices::PdaNode> pdaTree;
    QList<console::DownloadCell> downloadCells; // every cell change, in order
    QList<qsizetype> waitingHistory;            // every count of waiting notifications, in order
    QList<QString> images;
    int windowImagesApplied = 0;
};

} // namespace relvano::testing
