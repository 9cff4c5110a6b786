// The console of a benchmark: nothing is shown; message boxes are kept as "title: text" (so that a
// failed run can say why) and answered with OK.
#pragma once

#include "console/Console.h"

#include <QStringList>

namespace relvano::bench {

class BenchConsole final : public console::Console {
public:
    foundation::MessageAnswer showMessage(const QString& title, const QString& text, foundation::MessageIcon,
                                          foundation::MessageButtons) override {
        messages.append(title + u": " + text);
        return foundation::MessageAnswer::Ok;
    }
    void appendActivity(const QString&) override {}
    void clearActivity() override {}
    void setStatusText(int, const QString&) override {}
    void showDeviceViews(const devices::DeviceViewModel&) override {}
    void showPdaTree(const QList<devices::PdaNode>&) override {}
    void appendPdaNode(const devices::PdaNode&) override {}
    void setImages(const QList<QString>&) override {}
    void applyWindowImages() override {}
    void showDownloadCell(const console::DownloadCell&) override {}
    void showWaitingNotifications(qsizetype) override {}

    QStringList messages;
};

} // namespace relvano::bench
