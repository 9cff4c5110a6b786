#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

namespace relvano::fuzzing {

ScratchFolder::ScratchFolder() {
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("TXT"));
    root.mkpath(QStringLiteral("Log"));
    foundation = std::make_unique<foundation::Foundation>(foundation::AppFolder(m_dir.path()), clock, console,
                                                          foundation::EventPump());
}

void ScratchFolder::writeFile(const QString& relative, const QByteArray& bytes) const {
    QFile file(path(relative));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void ScratchFolder::reset() {
    QDir txt(path(QStringLiteral("TXT")));
    if (!txt.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        txt.removeRecursively();
        QDir(m_dir.path()).mkpath(QStringLiteral("TXT"));
    }
    if (++m_runs % 2000 == 0) {
        QDir(path(QStringLiteral("Log"))).removeRecursively();
        QDir(m_dir.path()).mkpath(QStringLiteral("Log"));
    }
}

QStringList ScratchFolder::strayEntries(const QStringList& allowed) const {
    QStringList stray;
    const QStringList entries =
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry != u"TXT" && entry != u"Log" && !allowed.contains(entry))
            stray.append(entry);
    }
    return stray;
}

void deleteLaterObjects() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "relvano-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

ScratchFolder& scratchFolder() {
    static ScratchFolder instance;
    return instance;
}

int initialise() {
    ensureApplication();
    (void)scratchFolder();
    return 0;
}

} // namespace relvano::fuzzing
