// The export tests' database side: one PostgreSQL server per test binary (a GoogleTest environment)
// with the example restaurant schema, and a fixture that points an application folder at it.
#pragma once

#include "export/ExportProgress.h"
#include "support/PostgresServer.h"
#include "support/TempAppFolder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace relvano::testing {

// The server and the database "restaurant" created from docs/restaurant-schema.sql (empty tables).
class ExportDatabase : public ::testing::Environment {
public:
    static constexpr char16_t Restaurant[] = u"restaurant";

    void SetUp() override;
    void TearDown() override;
    static PostgresServer& server();
};

// An ASCII text padded with blanks, or cut, to the width: the tests' own spelling of a left-aligned
// field.
QString padded(const QString& ascii, int width);

// GBK bytes of the lines, each followed by CR LF; no lines give the file of an empty table (CR LF).
QByteArray records(std::initializer_list<QString> lines);
QByteArray records(const QStringList& lines);

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // DBSet.ini, section DB; a null value leaves the key out.
    void writeDbSet(const QString& server, const QString& database, const QString& uid, const QString& pwd);
    // SQL/<stem>.sql in GBK, the query on its first line.
    void writeQuery(const QString& stem, const QString& query);
    // The query files of appdir/SQL.
    void copyReferenceQueries();
    // The given queries, and for every other table one that returns no rows, so that only the
    // given tables have something to say.
    void writeQueries(const QList<std::pair<QString, QString>>& queries);
    // Runs SQL on a database of the server (fails the test on error).
    void runSql(const QString& database, const QString& sql);

    // One export run, as the "生成" button starts it, telling the progress when one is given.
    bool runExport(exports::ExportProgress* progress = nullptr);

    QByteArray dataFile(const QString& stem) const;
    QByteArray indexFile(const QString& stem) const;
    bool hasIndexFile(const QString& stem) const;
    // Texts of the message boxes shown, in order, and those that are failure messages of tables.
    QStringList messageTexts() const;
    QStringList failedTables() const;

    TempAppFolder folder;
};

} // namespace relvano::testing
