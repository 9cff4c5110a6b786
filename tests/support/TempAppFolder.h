// A temporary application folder with the foundation of one server over it, for tests.
#pragma once

#include "RecordingConsole.h"
#include "foundation/Foundation.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace relvano::testing {

// A clock that tests set by hand.
class FixedClock : public foundation::Clock {
public:
    QDateTime moment = QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7));
    QDateTime now() const override { return moment; }
};

class TempAppFolder {
public:
    // Creates the folder with TXT/ and Log/ (unless withLog is false), and a device health file
    // without devices, as a server leaves it.
    explicit TempAppFolder(bool withLog = true);

    QString path(const QString& relative) const; // absolute path below the folder
    void writeFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray readFile(const QString& relative) const;
    bool exists(const QString& relative) const;
    // Lines of today's event or error log (GBK decoded, banner included, CRLF removed).
    QStringList eventLog() const;
    QStringList errorLog() const;

    QTemporaryDir dir;
    FixedClock clock;
    RecordingConsole console;
    std::unique_ptr<foundation::Foundation> foundation;
};

// Writes MainSet.ini (GBK, CRLF) from lines such as "[TCP]" and "LocalPort=0".
void writeMainSet(const TempAppFolder& app, const QStringList& lines);

} // namespace relvano::testing
