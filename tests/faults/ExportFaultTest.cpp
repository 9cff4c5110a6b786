// Faults met by an export run of the real relvano program (relvano --export) against a private
// PostgreSQL server with a full-size menu: a full disk, the database server stopped in the middle,
// the program killed in the middle. Every data file in TXT is then whole: the one of the last
// successful run or the new one, never a truncated one.
#include "support/FullSizeMenu.h"
#include "support/PostgresServer.h"

#include "foundation/Gbk.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sys/mount.h>

using namespace relvano;
using namespace Qt::StringLiterals;

namespace {

// The thirteen data files, in run order.
const QStringList Stems{u"菜品类别表"_s,     u"菜品表"_s,     u"菜品套餐表"_s, u"菜品套餐内容表"_s, u"推荐菜品表"_s,
                        u"推荐菜品内容表"_s, u"整单要求表"_s, u"客户要求表"_s, u"退菜理由表"_s,     u"区域表"_s,
                        u"桌台表"_s,         u"例牌表"_s,     u"做法表"_s};

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::unique_ptr<relvano::testing::PostgresServer> theServer;
// The data files of a complete run over the menu, by stem.
QHash<QString, QByteArray> newFiles;

class MenuDatabase : public ::testing::Environment {
public:
    void SetUp() override {
        theServer = std::make_unique<relvano::testing::PostgresServer>();
        QString error;
        if (!theServer->start(error)) {
            m_skip = error;
            return;
        }
        const QByteArray schema = readFile(QStringLiteral(RELVANO_SOURCE_DIR "/docs/restaurant-schema.sql"));
        ASSERT_TRUE(theServer->createDatabase(u"restaurant"_s, error)) << error.toStdString();
        ASSERT_TRUE(theServer->runSql(u"restaurant"_s, schema + relvano::testing::FullSizeMenuRows, error))
            << error.toStdString();
        theServer->exportEnvironment();
    }
    void TearDown() override { theServer.reset(); }
    static QString skipReason() { return m_skip; }

private:
    static inline QString m_skip;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new MenuDatabase);

class ExportFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MenuDatabase::skipReason().isEmpty())
            GTEST_SKIP() << "no PostgreSQL: " << MenuDatabase::skipReason().toStdString();
        if (!theServer->isRunning()) {
            QString error;
            ASSERT_TRUE(theServer->start(error)) << error.toStdString();
        }
        prepare(dir.path());
        if (newFiles.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(makeReference());
        }
    }

    // DBSet.ini pointing at the private server, the example query files.
    static void prepare(const QString& folder, const QHash<QString, QString>& queries = {}) {
        QDir().mkpath(folder + u"/TXT"_s);
        const QString dbSet = u"[DB]\r\nSQLServer="_s + theServer->socketFolder() +
                              u"\r\nDatabase=restaurant\r\nUID="_s +
                              QString::fromUtf16(relvano::testing::PostgresServer::User) + u"\r\nPWD="_s +
                              QString::fromUtf16(relvano::testing::PostgresServer::Password) + u"\r\n"_s;
        ASSERT_TRUE(writeFile(folder + u"/DBSet.ini"_s, foundation::toGbk(dbSet)));
        const QDir reference(QStringLiteral(RELVANO_SOURCE_DIR "/appdir/SQL"));
        for (const QString& stem : Stems) {
            const QByteArray query = queries.contains(stem) ? foundation::toGbk(queries[stem]) + "\r\n"
                                                            : readFile(reference.filePath(stem + u".sql"_s));
            ASSERT_TRUE(writeFile(folder + u"/SQL/"_s + stem + u".sql"_s, query));
        }
    }

    static void makeReference() {
        QTemporaryDir folder;
        prepare(folder.path());
        QProcess run;
        run.start(program(), {u"--app-dir"_s, folder.path(), u"--export"_s});
        ASSERT_TRUE(run.waitForFinished(120000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        for (const QString& stem : Stems)
            newFiles[stem] = readFile(folder.path() + u"/TXT/"_s + stem + u".TXT"_s);
    }

    static QString program() { return QStringLiteral(RELVANO_BINARY_DIR "/src/app/relvano"); }

    QString dataPath(const QString& stem) const { return dir.path() + u"/TXT/"_s + stem + u".TXT"_s; }

    static QByteArray oldFile(const QString& stem) { return foundation::toGbk(u"old "_s + stem) + "\r\n"; }

    void writeOldFiles() {
        for (const QString& stem : Stems)
            ASSERT_TRUE(writeFile(dataPath(stem), oldFile(stem)));
    }

    // Each data file is the old one or the new one; counts of each. A file that is neither fails,
    // except, where emptied is given, the file of a linked table with every row left out (the
    // table it refers to failed, so its index file is missing), which is counted there.
    std::pair<int, int> checkWhole(int* emptied = nullptr) {
        int old = 0;
        int fresh = 0;
        for (const QString& stem : Stems) {
            const QByteArray content = readFile(dataPath(stem));
            if (content == oldFile(stem))
                ++old;
            else if (content == newFiles[stem])
                ++fresh;
            else if (emptied && content == "\r\n")
                ++*emptied;
            else
                ADD_FAILURE() << stem.toStdString() << ".TXT is neither old nor new: " << content.size() << " bytes";
        }
        for (const QString& name : QDir(dir.path() + u"/TXT"_s).entryList({u"*.TXT"_s}, QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
        return {old, fresh};
    }

    void startExport(const QStringList& wrapper = {}) {
        const QStringList arguments{u"--app-dir"_s, dir.path(), u"--export"_s};
        if (wrapper.isEmpty())
            process.start(program(), arguments);
        else
            process.start(wrapper.first(), wrapper.mid(1) + QStringList{program()} + arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    QTemporaryDir dir;
    QProcess process;
};

TEST_F(ExportFaultTest, DatabaseStoppedInTheMiddleOfTheRun) {
    // The dish query waits a moment at the server: the run is certainly inside it when the
    // server stops.
    prepare(dir.path(),
            {{u"菜品表"_s, u"SELECT d.category_code, d.code, d.name, d.price, d.unit, d.mnemonic "
                           "FROM (SELECT pg_sleep(3)) AS pause, dish d JOIN dish_category c "
                           "ON c.code = d.category_code ORDER BY c.sort_order, c.code, d.sort_order, d.code"_s}});
    writeOldFiles();
    startExport();
    ASSERT_TRUE(waitFor([&] { return readFile(dataPath(Stems[0])) == newFiles[Stems[0]]; }));
    theServer->stop();
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString messages = QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const auto [old, fresh] = checkWhole();
    EXPECT_EQ(fresh, 1); // the first table, written before the stop
    EXPECT_EQ(old, 12);
    for (int index = 1; index < Stems.size(); ++index)
        EXPECT_TRUE(messages.contains(u"生成“"_s + Stems[index] + u".TXT”失败！"_s)) << Stems[index].toStdString();
    EXPECT_FALSE(messages.contains(u"生成“菜品类别表.TXT”失败！"_s));
}

TEST_F(ExportFaultTest, FullDiskDuringTheRun) {
    const QString txt = dir.path() + u"/TXT"_s;
    QStringList wrapper;
    const bool mounted = ::mount("tmpfs", QFile::encodeName(txt).constData(), "tmpfs", 0, "size=96k,mode=0755") == 0;
    if (!mounted) {
        if (!QFileInfo::exists(u"/usr/bin/prlimit"_s))
            GTEST_SKIP() << "neither a tmpfs mount nor prlimit is available";
        wrapper = {u"/bin/sh"_s, u"-c"_s, u"trap '' XFSZ; exec \"$@\""_s, u"sh"_s, u"prlimit"_s, u"--fsize=65536"_s};
    }
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount2(QFile::encodeName(txt).constData(), MNT_DETACH);
    });
    writeOldFiles();
    startExport(wrapper);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    int emptied = 0;
    const auto [old, fresh] = checkWhole(&emptied);
    EXPECT_GT(old, 0);   // the large tables did not fit
    EXPECT_GT(fresh, 0); // the small ones did
    EXPECT_EQ(QDir(txt).entryList({u"*relvano-tmp*"_s}, QDir::Files | QDir::Hidden), QStringList());
    // A linked table whose referenced table failed fails too: no old file is replaced by an empty one.
    EXPECT_EQ(emptied, 0);
    std::printf("full disk during export: %d tables written, %d kept their old file\n", fresh, old);
}

TEST_F(ExportFaultTest, KilledInTheMiddleOfTheRun) {
    // Killed at a few points of the run: as the first file is replaced and a little later.
    for (const int delayMs : {0, 40, 150, 400}) {
        SCOPED_TRACE(delayMs);
        writeOldFiles();
        startExport();
        ASSERT_TRUE(waitFor([&] {
            return readFile(dataPath(Stems[0])) != oldFile(Stems[0]) || process.state() == QProcess::NotRunning;
        }));
        QThread::msleep(delayMs);
        process.kill();
        ASSERT_TRUE(process.waitForFinished(10000));
        const auto [old, fresh] = checkWhole();
        EXPECT_EQ(old + fresh, int(Stems.size()));
    }
}

} // namespace
