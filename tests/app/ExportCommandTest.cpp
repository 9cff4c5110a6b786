// `relvano --export` on the demo restaurant: the SQLite database of appdir/demo reached through
// the SQLite ODBC driver registered as "SQL Server", as the demo does. Every table's line on
// standard output names the records its data file holds.
#include "support/PrintQString.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 60000; // ms

// The SQLite ODBC driver's library, as its package installed it; empty when it is missing.
QString sqliteOdbcDriver() {
    QProcess dpkg;
    dpkg.start(u"dpkg"_s, {u"-L"_s, u"libsqliteodbc"_s});
    if (!dpkg.waitForFinished(Patience))
        return {};
    for (const QString& line : QString::fromUtf8(dpkg.readAllStandardOutput()).split(u'\n')) {
        if (line.endsWith(u"/libsqlite3odbc.so"_s))
            return line;
    }
    return {};
}

bool copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

TEST(ExportCommand, PrintsEveryTableWithTheRecordsOfItsDataFile) {
    const QString driver = sqliteOdbcDriver();
    ASSERT_FALSE(driver.isEmpty()) << "libsqliteodbc is missing (scripts/setup)";
    ASSERT_FALSE(QStandardPaths::findExecutable(u"sqlite3"_s).isEmpty()) << "sqlite3 is missing (scripts/setup)";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir app(folder.path());
    ASSERT_TRUE(app.mkpath(u"TXT"_s) && app.mkpath(u"SQL"_s) && app.mkpath(u"odbc"_s));
    const QString source = QStringLiteral(RELVANO_SOURCE_DIR);
    for (const QString& name : QDir(source + u"/appdir/SQL"_s).entryList(QDir::Files))
        ASSERT_TRUE(copyFile(source + u"/appdir/SQL/"_s + name, app.filePath(u"SQL/"_s + name)));

    // The demo restaurant: the example schema filled with the demo menu.
    QProcess sqlite;
    sqlite.start(u"sqlite3"_s, {app.filePath(u"restaurant.db"_s)});
    ASSERT_TRUE(sqlite.waitForStarted(Patience));
    for (const QString& script : {u"/docs/restaurant-schema.sql"_s, u"/appdir/demo/restaurant-data.sql"_s}) {
        QFile sql(source + script);
        ASSERT_TRUE(sql.open(QIODevice::ReadOnly)) << script.toStdString();
        sqlite.write(sql.readAll());
    }
    sqlite.closeWriteChannel();
    ASSERT_TRUE(sqlite.waitForFinished(Patience));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

    QFile odbcinst(app.filePath(u"odbc/odbcinst.ini"_s));
    ASSERT_TRUE(odbcinst.open(QIODevice::WriteOnly));
    odbcinst.write("[SQL Server]\nDriver=" + driver.toUtf8() + "\n");
    odbcinst.close();
    QFile dbSet(app.filePath(u"DBSet.ini"_s));
    ASSERT_TRUE(dbSet.open(QIODevice::WriteOnly));
    dbSet.write("[DB]\r\nSQLServer=local\r\nDatabase=" + app.filePath(u"restaurant.db"_s).toUtf8() +
                "\r\nUID=demo\r\nPWD=\r\n");
    dbSet.close();

    QProcess relvano;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ODBCSYSINI"_s, app.filePath(u"odbc"_s));
    relvano.setProcessEnvironment(environment);
    relvano.start(QStringLiteral(RELVANO_EXECUTABLE), {u"--app-dir"_s, folder.path(), u"--export"_s});
    ASSERT_TRUE(relvano.waitForFinished(Patience));
    const QString errors = QString::fromUtf8(relvano.readAllStandardError());
    ASSERT_EQ(relvano.exitCode(), 0) << errors.toStdString();

    const QRegularExpression exportLine(u"^export: (\\S+) (\\d+) rows (\\d+\\.\\d{3}) s$"_s);
    int tables = 0;
    for (const QString& line : QString::fromUtf8(relvano.readAllStandardOutput()).split(u'\n')) {
        if (!line.startsWith(u"export: "_s))
            continue;
        const QRegularExpressionMatch match = exportLine.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        ++tables;
        // Every record ends in CR LF; a table without records is one CR LF.
        QFile data(app.filePath(u"TXT/"_s + match.captured(1) + u".TXT"_s));
        ASSERT_TRUE(data.open(QIODevice::ReadOnly)) << line.toStdString();
        const QByteArray bytes = data.readAll();
        const qsizetype records = bytes == "\r\n" ? 0 : bytes.count("\r\n");
        EXPECT_EQ(match.captured(2).toLongLong(), records) << line.toStdString();
        EXPECT_GT(records, 0) << "the demo menu fills every table: " << line.toStdString();
    }
    EXPECT_EQ(tables, 13);
}

} // namespace
