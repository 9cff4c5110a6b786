// relvano_export_probe APPDIR: one export run over the application folder; every message box is
// printed to standard output as "<title>|<text>" with line breaks shown as " / ".
// Exit code 0 when all thirteen tables were written, 1 otherwise.
#include "console/Console.h"
#include "export/ExportRun.h"
#include "foundation/Foundation.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

using namespace relvano;

// Answers each box at once with Ok, so a run never waits for a user, and drops the other console
// calls.
class PrintingConsole final : public console::Console {
public:
    foundation::MessageAnswer showMessage(const QString& title, const QString& text, foundation::MessageIcon,
                                          foundation::MessageButtons) override {
        QString shown = text;
        // The pair has to go first. Replacing the single line feed first would split the pair and
        // leave a stray carriage return in the printed line.
        shown.replace(QStringLiteral("\n\r"), QStringLiteral(" / ")).replace(u'\n', QStringLiteral(" / "));
        std::printf("%s|%s\n", title.toUtf8().constData(), shown.toUtf8().constData());
        // Output to a pipe is buffered in blocks, so without the flush a run that crashes or is
        // killed would lose the boxes already printed.
        std::fflush(stdout);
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
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: relvano_export_probe APPDIR\n", stderr);
        // Wrong usage has its own code, so a caller can tell it from a run with failed tables,
        // which gives 1.
        return 2;
    }
    foundation::SystemClock clock;
    PrintingConsole console;
    foundation::Foundation foundation(foundation::AppFolder(QString::fromLocal8Bit(argv[1])), clock, console,
                                      foundation::EventPump());
    exports::ExportRun run(foundation);
    return run.Create_TXT() ? 0 : 1;
}
