/*
 * Starts one PostgreSQL server for the test binary and gives the export tests a fixture that
 * prepares an application folder, runs the export over it and reads back what it wrote. The
 * environment's SetUp must have succeeded before a fixture uses the server, because server()
 * dereferences a file-wide pointer that is null before SetUp and after TearDown. A test then goes
 * from DBSet.ini and the query files under SQL, through runExport, to the files under TXT and the
 * messages recorded by the folder's console.
 */
#include "ExportDatabase.h"

#include "export/ExportRun.h"
#include "export/ExportTables.h"
#include "foundation/Gbk.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace relvano::testing {

namespace {

std::unique_ptr<PostgresServer> theServer;

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, which is why it is not deleted here.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ExportDatabase);

QByteArray readSource(const QString& relative) {
    QFile file(QStringLiteral(RELVANO_SOURCE_DIR) + u'/' + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void ExportDatabase::SetUp() {
    theServer = std::make_unique<PostgresServer>();
    QString error;
    ASSERT_TRUE(theServer->start(error)) << error.toStdString();
    ASSERT_TRUE(theServer->createDatabase(QString::fromUtf16(Restaurant), error)) << error.toStdString();
    const QByteArray schema = readSource(QStringLiteral("docs/restaurant-schema.sql"));
    ASSERT_FALSE(schema.isEmpty());
    ASSERT_TRUE(theServer->runSql(QString::fromUtf16(Restaurant), schema, error)) << error.toStdString();
    theServer->exportEnvironment();
}

void ExportDatabase::TearDown() {
    theServer.reset();
}

PostgresServer& ExportDatabase::server() {
    return *theServer;
}

// Counts UTF-16 units and not GBK bytes, so a Chinese text would come out too wide. "Table 100" at
// width 8 gives "Table 10".
QString padded(const QString& ascii, int width) {
    return ascii.leftJustified(width, u' ', true);
}

QByteArray records(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += foundation::toGbk(line) + "\r\n";
    return lines.isEmpty() ? QByteArray("\r\n") : bytes;
}

QByteArray records(std::initializer_list<QString> lines) {
    return records(QStringList(lines));
}

void ExportFixture::SetUp() {
    writeDbSet(ExportDatabase::server().socketFolder(), QString::fromUtf16(ExportDatabase::Restaurant),
               QString::fromUtf16(PostgresServer::User), QString::fromUtf16(PostgresServer::Password));
}

void ExportFixture::writeDbSet(const QString& server, const QString& database, const QString& uid, const QString& pwd) {
    QString text = QStringLiteral("[DB]\r\n");
    const auto add = [&](const char* key, const QString& value) {
        // Tests for null rather than empty: an empty text still writes its key with nothing after
        // the equals sign.
        if (!value.isNull())
            text += QString::fromLatin1(key) + u'=' + value + u"\r\n";
    };
    add("SQLServer", server);
    add("Database", database);
    add("UID", uid);
    add("PWD", pwd);
    folder.writeFile(QStringLiteral("DBSet.ini"), foundation::toGbk(text));
}

void ExportFixture::writeQuery(const QString& stem, const QString& query) {
    folder.writeFile(u"SQL/" + stem + u".sql", foundation::toGbk(query) + "\r\n");
}

void ExportFixture::copyReferenceQueries() {
    const QDir queries(QStringLiteral(RELVANO_SOURCE_DIR) + QStringLiteral("/appdir/SQL"));
    const QStringList files = queries.entryList({QStringLiteral("*.sql")}, QDir::Files);
    // A missing or added query file stops the helper here. An ASSERT returns only from this
    // function, so the calling test still goes on.
    ASSERT_EQ(files.size(), 13);
    for (const QString& name : files) {
        QFile file(queries.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        folder.writeFile(u"SQL/" + name, file.readAll());
    }
}

void ExportFixture::writeQueries(const QList<std::pair<QString, QString>>& queries) {
    // The defaults come first so that the given queries overwrite them; the other way round the
    // given ones would be lost.
    for (const exports::TableDescriptor& table : exports::exportTables())
        writeQuery(QString::fromUtf16(table.stem), QStringLiteral("SELECT 1 WHERE 1 = 0"));
    for (const auto& [stem, query] : queries)
        writeQuery(stem, query);
}

void ExportFixture::runSql(const QString& database, const QString& sql) {
    QString error;
    ASSERT_TRUE(ExportDatabase::server().runSql(database, sql.toUtf8(), error)) << error.toStdString();
}

bool ExportFixture::runExport(exports::ExportProgress* progress) {
    exports::ExportRun run(*folder.foundation, progress);
    return run.Create_TXT();
}

QByteArray ExportFixture::dataFile(const QString& stem) const {
    return folder.readFile(u"TXT/" + stem + u".TXT");
}

QByteArray ExportFixture::indexFile(const QString& stem) const {
    return folder.readFile(u"TXT/" + stem + u".ini");
}

bool ExportFixture::hasIndexFile(const QString& stem) const {
    return folder.exists(u"TXT/" + stem + u".ini");
}

QStringList ExportFixture::messageTexts() const {
    QStringList texts;
    for (const RecordingConsole::Message& message : folder.console.messages)
        texts.append(message.text);
    return texts;
}

QStringList ExportFixture::failedTables() const {
    QStringList stems;
    for (const QString& text : messageTexts()) {
        // The opening 生成“ is 3 UTF-16 units and the closing .TXT”失败！ is 8. For 菜品表 the text has 14
        // units, and mid(3, 14 - 3 - 8) gives back the 3 of the stem.
        if (text.startsWith(u"生成“") && text.endsWith(u".TXT”失败！"))
            stems.append(text.mid(3, text.size() - 3 - 8));
    }
    return stems;
}

} // namespace relvano::testing
