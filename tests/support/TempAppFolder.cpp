#include "TempAppFolder.h"

#include "foundation/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace relvano::testing {

TempAppFolder::TempAppFolder(bool withLog) {
    QDir root(dir.path());
    root.mkpath(QStringLiteral("TXT"));
    if (withLog)
        root.mkpath(QStringLiteral("Log"));
    // A server that has run here before: its device health file holds no device yet.
    writeFile(QStringLiteral("DeviceHealth.txt"), "relvano device health 1\n");
    foundation = std::make_unique<foundation::Foundation>(foundation::AppFolder(dir.path()), clock, console,
                                                          foundation::EventPump());
}

QString TempAppFolder::path(const QString& relative) const {
    return dir.path() + u'/' + relative;
}

void TempAppFolder::writeFile(const QString& relative, const QByteArray& bytes) const {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray TempAppFolder::readFile(const QString& relative) const {
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempAppFolder::exists(const QString& relative) const {
    return QFileInfo::exists(path(relative));
}

static QStringList logLines(const QByteArray& bytes) {
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        lines.append(foundation::fromGbk(line.endsWith('\r') ? line.chopped(1) : line));
    }
    return lines;
}

QStringList TempAppFolder::eventLog() const {
    return logLines(readFile(QStringLiteral("Log/Event/") + clock.moment.toString(QStringLiteral("yyyyMMdd")) +
                             QStringLiteral(".txt")));
}

QStringList TempAppFolder::errorLog() const {
    return logLines(readFile(QStringLiteral("Log/Error/") + clock.moment.toString(QStringLiteral("yyyyMMdd")) +
                             QStringLiteral(".txt")));
}

void writeMainSet(const TempAppFolder& app, const QStringList& lines) {
    app.writeFile(QStringLiteral("MainSet.ini"), foundation::toGbk(lines.join(QStringLiteral("\r\n")) + u"\r\n"));
}

} // namespace relvano::testing
