// The restaurant database's password must appear nowhere the server writes or shows: not on
// standard output or standard error of the headless export, not in any log or other file it
// leaves, whatever way the connection fails. The in-process message boxes and logs of a refused
// login are checked by the export run's own tests.
#include "foundation/Gbk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Distinctive in every part, and holding the characters that need braces in a connection text.
constexpr char16_t Password[] = u"Zq7;密码}x=Vw9";
const QStringList PasswordParts = {u"Zq7"_qs, u"密码"_qs, u"Vw9"_qs};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The places where a part of the password turns up, in UTF-8 or in GBK.
QStringList whereThePasswordShows(const QString& place, const QByteArray& bytes) {
    QStringList found;
    for (const QString& part : PasswordParts) {
        if (bytes.contains(part.toUtf8()) || bytes.contains(relvano::foundation::toGbk(part)))
            found.append(place + u": " + part);
    }
    return found;
}

} // namespace

TEST(PasswordSecurityTest, HeadlessExportWithAFailingConnectionShowsThePasswordNowhere) {
    struct Case {
        const char* what;
        bool registerDriver; // "SQL Server" registered (as psqlODBC) or not at all
    };
    const Case cases[] = {{"driver registered, no server there", true}, {"driver not registered", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString app = dir.path() + QStringLiteral("/app");
        const QString odbc = dir.path() + QStringLiteral("/odbc");
        QDir().mkpath(odbc);
        if (c.registerDriver) {
            ASSERT_TRUE(writeFile(odbc + QStringLiteral("/odbcinst.ini"),
                                  "[SQL Server]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\n"));
        }
        const QString dbSet = u"[DB]\r\nSQLServer="_qs + dir.path() +
                              u"/no-server\r\nDatabase=restaurant\r\n"
                              u"UID=waiter\r\nPWD="_qs +
                              QString::fromUtf16(Password) + u"\r\n"_qs;
        ASSERT_TRUE(writeFile(app + QStringLiteral("/DBSet.ini"), relvano::foundation::toGbk(dbSet)));
        // The query files, so that the run gets as far as it can without the database.
        const QDir queries(QStringLiteral(RELVANO_SOURCE_DIR "/appdir/SQL"));
        QDir().mkpath(app + QStringLiteral("/SQL"));
        QDir().mkpath(app + QStringLiteral("/TXT"));
        for (const QString& name : queries.entryList(QDir::Files))
            QFile::copy(queries.filePath(name), app + u"/SQL/" + name);

        QProcess relvano;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ODBCSYSINI"), odbc);
        environment.remove(QStringLiteral("ODBCINSTINI"));
        environment.remove(QStringLiteral("PGPORT"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        relvano.setProcessEnvironment(environment);
        relvano.start(QStringLiteral(RELVANO_PROGRAM), {QStringLiteral("--app-dir"), app, QStringLiteral("--export")});
        ASSERT_TRUE(relvano.waitForFinished(120000)) << relvano.errorString().toStdString();
        const QByteArray output = relvano.readAllStandardOutput();
        const QByteArray errors = relvano.readAllStandardError();
        EXPECT_EQ(relvano.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(relvano.exitCode(), 1) << errors.toStdString();
        // The run failed where the connection is made, and said so.
        EXPECT_FALSE(errors.isEmpty() && output.isEmpty());

        QStringList found = whereThePasswordShows(u"standard output"_qs, output);
        found += whereThePasswordShows(u"standard error"_qs, errors);
        int logFiles = 0;
        QDirIterator it(app, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName() == u"DBSet.ini")
                continue; // where the operator keeps it
            logFiles += path.contains(u"/Log/") ? 1 : 0;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            found += whereThePasswordShows(QDir(app).relativeFilePath(path), file.readAll());
        }
        EXPECT_GT(logFiles, 0);
        EXPECT_EQ(found, QStringList());
    }
}
