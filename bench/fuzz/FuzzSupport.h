// What the fuzz targets share: a console that answers every box at once and keeps nothing, and a
// scratch application folder with the foundation of one server over it.
#pragma once

#include "console/Console.h"
#include "foundation/Foundation.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace relvano::fuzzing {

// Answers OK and No like the headless console; counts what it was shown so that a target can
// check a property, and holds nothing that grows from run to run.
class NullConsole : public console::Console {
public:
    foundation::MessageAnswer showMessage(const QString&, const QString&, foundation::MessageIcon,
                                          foundation::MessageButtons buttons) override {
        ++messages;
        return buttons == foundation::MessageButtons::YesNo ? foundation::MessageAnswer::No
                                                            : foundation::MessageAnswer::Ok;
    }
    void appendActivity(const QString&) override { ++activityLines; }
    void clearActivity() override {}
    void setStatusText(int, const QString&) override {}
    void showDeviceViews(const devices::DeviceViewModel&) override {}
    void showPdaTree(const QList<devices::PdaNode>&) override {}
    void appendPdaNode(const devices::PdaNode&) override {}
    void setImages(const QList<QString>&) override {}
    void applyWindowImages() override {}
    void showDownloadCell(const console::DownloadCell&) override {}
    void showWaitingNotifications(qsizetype) override {}

    int messages = 0;
    int activityLines = 0;
};

class FixedClock : public foundation::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7)); }
};

// A temporary application folder with TXT/ and Log/, removed when the target's process ends.
class ScratchFolder {
public:
    ScratchFolder();

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }
    void writeFile(const QString& relative, const QByteArray& bytes) const;
    // Empties TXT/ and, every so many runs, the logs, so that one run never sees the files of an
    // earlier one and a long session does not fill the disk.
    void reset();
    // Names in the folder's root other than TXT, Log and the given ones: anything a run left
    // where it had no business to write.
    QStringList strayEntries(const QStringList& allowed = {}) const;

    NullConsole console;
    FixedClock clock;
    std::unique_ptr<foundation::Foundation> foundation;

private:
    QTemporaryDir m_dir;
    quint64 m_runs = 0;
};

// The QCoreApplication some Qt classes want; created once per process.
void ensureApplication();
// The scratch application folder of the process, made on first use.
ScratchFolder& scratchFolder();
// What every target's LLVMFuzzerInitialize does: the application, then the scratch folder.
int initialise();
// Deletes the objects a run left to deleteLater(): no event loop runs between two inputs.
void deleteLaterObjects();
// The number a text spells the plain way: blanks around an optional sign and ASCII digits.
// Magnitudes beyond 2^40 read as 2^40, far outside every range a target checks.
std::optional<qint64> decimalNumber(const QString& text);
// Every entry below the folder with its kind, size, mode and time of last change, one line each,
// sorted: two equal states mean that nothing was created, removed, written or changed in between.
QByteArray folderState(const QString& folder);

// Stops the process so that libFuzzer records the input: a broken property, not a sanitizer report.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

} // namespace relvano::fuzzing
