// Whole export runs against the private PostgreSQL server: the example database with every
// table, the connection failures and their boxes, and the folder steps that end a run.
#include "ExportDatabase.h"

#include "foundation/Gbk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace relvano::testing;
using namespace Qt::StringLiterals;

namespace {

const QString Restaurant = QString::fromUtf16(ExportDatabase::Restaurant);
const QString LinkBoxText =
    QStringLiteral("Can't Link To SQLServer! Please Check:\n\r①SQLServer Whether Running,Now!\n\r"
                   "②SQLServer Whether Pause,Now!\n\r③DataBaseName Whether Error!");
// Text of the closing box. It ends runs with failed tables as well as good ones; the two tests
// about an unusable TXT folder or temp.ini expect a run that stops before it.
const QString Finished = QStringLiteral("生成完毕！");

// A few rows in every table of the example schema, in their own schema so other tests stay unaffected.
const char ReferenceRows[] = R"SQL(
INSERT INTO dish_category VALUES ('C1','热菜',1),('C2','凉菜',2),('C3','ABCDEFGHIJKLMNOPQRSTUV',3);
INSERT INTO dish VALUES
  ('D101','C1','宫保鸡丁',12.5,'份','GBJD',1),
  ('D102','C1','一二三四五六七八九十百',8,'份','YESSWLQBJSB',2),
  ('D103','C1','A一二三四五六七八九十',0.125,'例','A',3),
  ('D201','C2','拍黄瓜',6,'碟','PHG',1),
  ('D301','C3','Cola',5,'瓶','KL',1);
INSERT INTO set_meal VALUES ('S1','商务套餐',1),('S2','家庭套餐',2);
INSERT INTO set_meal_item VALUES ('S1','D101',10,1),('S1','D201',5.5,2),('S2','D102',0.125,1);
INSERT INTO recommend_group VALUES ('R1','本店推荐',1);
INSERT INTO recommend_item VALUES ('R1','D301',5,1),('R1','D101',12.5,2);
INSERT INTO order_requirement VALUES ('W1','加急',1),('W2','打包带走',2);
INSERT INTO dish_requirement VALUES ('Q1','少辣',1),('Q2','不要葱',2);
INSERT INTO return_reason VALUES ('B1','上菜太慢',1);
INSERT INTO dining_area VALUES ('A1','大厅',1),('A2','包间',2);
INSERT INTO dining_table VALUES ('T01','A1','1号桌',1),('T02','A1','2号桌',2),('V01','A2','牡丹厅包间',1);
INSERT INTO standard_portion VALUES ('D101','D102','大',12.5,1),('D101','D103','小',0.125,2);
INSERT INTO cooking_method VALUES ('F1','清蒸',0,1),('F2','红烧',2.5,2),('F3','干煸',12,3);
)SQL";

// One table's expected output. recordBytes is the GBK length of a record without its CR LF; for
// 菜品表 the fields take 5 + 2 + 20 + 9 + 4 + 10 = 50 bytes. A Chinese character counts as two of
// them, so the literals look shorter than they are.
struct ExpectedTable {
    const char16_t* stem;
    int recordBytes;
    QStringList records;
    const char16_t* index; // the index file, lines joined by CR LF
};

QByteArray indexBytes(const char16_t* lines) {
    return relvano::foundation::toGbk(QString::fromUtf16(lines).replace(u'\n', QStringLiteral("\r\n")));
}

class ExportRunTest : public ExportFixture {
protected:
    // Runs once before the first test of the suite, when the global environment has already
    // started the server. The rows go into a database of their own, "reference", which the tests
    // share, while the restaurant database keeps its empty tables. Schema and rows are sent as one
    // script, so the inserts find their tables.
    static void SetUpTestSuite() {
        QString error;
        PostgresServer& server = ExportDatabase::server();
        ASSERT_TRUE(server.createDatabase(QStringLiteral("reference"), error)) << error.toStdString();
        QFile schema(QStringLiteral(RELVANO_SOURCE_DIR "/docs/restaurant-schema.sql"));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        ASSERT_TRUE(server.runSql(QStringLiteral("reference"), schema.readAll() + ReferenceRows, error))
            << error.toStdString();
    }

    // Everything the run showed or logged, to look for the password in.
    QString everythingShownOrLogged() const {
        return messageTexts().join(u'\n') + folder.errorLog().join(u'\n') + folder.eventLog().join(u'\n');
    }

    // Points DBSet.ini at a target that refuses the connection and checks the whole course of such
    // a run: the link box first, then thirteen failed tables, then the closing box. The failed
    // connection does not cut the run short; each table still reports its own failure. The ASSERTs
    // guard the first() and index accesses after them, which need a filled list.
    void expectLinkFailure(const QString& server, const QString& database, const QString& password) {
        writeDbSet(server, database, QString::fromUtf16(PostgresServer::User), password);
        copyReferenceQueries();
        EXPECT_FALSE(runExport());
        const QStringList texts = messageTexts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first(), LinkBoxText);
        EXPECT_EQ(folder.console.messages.first().title, QStringLiteral("Prompt"));
        EXPECT_EQ(failedTables().size(), 13);
        EXPECT_EQ(texts.last(), Finished);
        const QStringList errors = folder.errorLog();
        ASSERT_GE(errors.size(), 2);
        EXPECT_TRUE(errors[1].contains(u"Error Module:mdl_DataBase.OpenDB      Error Number:-2147467259"))
            << errors[1].toStdString();
        // Log-only: the connection failure itself has no "Prompt " box.
        for (const RecordingConsole::Message& message : folder.console.messages)
            EXPECT_FALSE(message.text.contains(u"mdl_DataBase.OpenDB"));
        // Two overlapping pieces are searched for because either may be altered on the way. Where
        // the closing brace is doubled for a braced connection value, the first piece no longer
        // matches but the second does; where the text is cut at the semicolon, the rest still
        // contains the first.
        EXPECT_FALSE(everythingShownOrLogged().contains(u"pa}ss"));
        EXPECT_FALSE(everythingShownOrLogged().contains(u"pg;pa"));
    }
};

TEST_F(ExportRunTest, ExampleDatabaseGivesAllThirteenFilesByteForByte) {
    writeDbSet(ExportDatabase::server().socketFolder(), QStringLiteral("reference"),
               QString::fromUtf16(PostgresServer::User), QString::fromUtf16(PostgresServer::Password));
    copyReferenceQueries();
    // Two leftovers from an earlier run, one with its extension in capitals. Neither belongs to an
    // exported table, so the run would not overwrite them; they vanish only if old index files are
    // deleted regardless of case. The file count at the end proves it.
    folder.writeFile(QStringLiteral("TXT/old.ini"), "[CODE]\r\nx=1\r\n");
    folder.writeFile(QStringLiteral("TXT/OTHER.INI"), "[CODE]\r\nx=1\r\n");

    ASSERT_TRUE(runExport()) << messageTexts().join(u" | ").toStdString();
    EXPECT_EQ(messageTexts(), QStringList{Finished});
    EXPECT_EQ(folder.console.messages.first().title, QStringLiteral("Relvano"));
    EXPECT_EQ(folder.console.messages.first().icon, relvano::foundation::MessageIcon::None);

    // Texts are cut by GBK bytes without splitting a character. The eleven characters of D102 are
    // 22 bytes and lose the last one. The name of D103 is 1 + 20 bytes, so 十 would be split at
    // byte 20; it is dropped whole and a blank fills the place. Prices round halves up, 0.125 to
    // 0.13. A dish index is the category index in three digits plus a two-digit counter from 00:
    // D201, first in category 02, is 00200.
    const ExpectedTable expected[] = {
        {u"菜品类别表",
         22,
         {u"01热菜                "_s, u"02凉菜                "_s, u"03ABCDEFGHIJKLMNOPQRST"_s},
         u"[INDEX]\n01=C1\n02=C2\n03=C3\n[CODE]\nC1=01\nC2=02\nC3=03\n"},
        {u"菜品表",
         50,
         {u"00100"
          "01"
          "宫保鸡丁            "
          "    12.50"
          "份  "
          "GBJD      "_s,
          u"00101"
          "01"
          "一二三四五六七八九十"
          "     8.00"
          "份  "
          "YESSWLQBJS"_s,
          u"00102"
          "01"
          "A一二三四五六七八九 "
          "     0.13"
          "例  "
          "A         "_s,
          u"00200"
          "02"
          "拍黄瓜              "
          "     6.00"
          "碟  "
          "PHG       "_s,
          u"00300"
          "03"
          "Cola                "
          "     5.00"
          "瓶  "
          "KL        "_s},
         u"[INDEX]\n00100=D101\n00101=D102\n00102=D103\n00200=D201\n00300=D301\n"
         u"[CODE]\nD101=00100\nD102=00101\nD103=00102\nD201=00200\nD301=00300\n"},
        {u"菜品套餐表",
         22,
         {u"01商务套餐            "_s, u"02家庭套餐            "_s},
         u"[INDEX]\n01=S1\n02=S2\n[CODE]\nS1=01\nS2=02\n"},
        {u"菜品套餐内容表",
         40,
         {u"01"
          "00100"
          "宫保鸡丁            "
          "    10.00"
          "份  "_s,
          u"01"
          "00200"
          "拍黄瓜              "
          "     5.50"
          "碟  "_s,
          u"02"
          "00101"
          "一二三四五六七八九十"
          "     0.13"
          "份  "_s},
         u"[INDEX]\n00100=D101\n00200=D201\n00101=D102\n[CODE]\nD101=00100\nD201=00200\nD102=00101\n"},
        {u"推荐菜品表", 22, {u"01本店推荐            "_s}, u"[INDEX]\n01=R1\n[CODE]\nR1=01\n"},
        {u"推荐菜品内容表",
         40,
         {u"01"
          "00300"
          "Cola                "
          "     5.00"
          "瓶  "_s,
          u"01"
          "00100"
          "宫保鸡丁            "
          "    12.50"
          "份  "_s},
         u"[INDEX]\n00300=D301\n00100=D101\n[CODE]\nD301=00300\nD101=00100\n"},
        {u"整单要求表",
         23,
         {u"001加急                "_s, u"002打包带走            "_s},
         u"[INDEX]\n001=W1\n002=W2\n[CODE]\nW1=001\nW2=002\n"},
        {u"客户要求表",
         23,
         {u"001少辣                "_s, u"002不要葱              "_s},
         u"[INDEX]\n001=Q1\n002=Q2\n[CODE]\nQ1=001\nQ2=002\n"},
        {u"退菜理由表", 22, {u"01上菜太慢            "_s}, u"[INDEX]\n01=B1\n[CODE]\nB1=01\n"},
        {u"区域表",
         22,
         {u"01大厅                "_s, u"02包间                "_s},
         u"[INDEX]\n01=A1\n02=A2\n[CODE]\nA1=01\nA2=02\n"},
        {u"桌台表",
         14,
         {u"01"
          "0100"
          "1号桌   "_s,
          u"01"
          "0101"
          "2号桌   "_s,
          u"02"
          "0200"
          "牡丹厅包"_s},
         u"[INDEX]\n0100=T01\n0101=T02\n0200=V01\n[CODE]\nT01=0100\nT02=0101\nV01=0200\n"},
        {u"例牌表",
         23,
         {u"00100"
          "00101"
          "大  "
          "12.50    "_s,
          u"00100"
          "00102"
          "小  "
          "0.13     "_s},
         u"[INDEX]\nD101+大=D102\nD101+小=D103\n[CODE]\nD102=D101+大\nD103=D101+小\n"},
        {u"做法表",
         32,
         {u"900清蒸                "
          "0        "_s,
          u"901红烧                "
          "2.5      "_s,
          u"902干煸                "
          "12       "_s},
         u"[INDEX]\n900=F1\n901=F2\n902=F3\n[CODE]\nF1=900\nF2=901\nF3=902\n"},
    };
    for (const ExpectedTable& table : expected) {
        const QString stem = QString::fromUtf16(table.stem);
        SCOPED_TRACE(stem.toStdString());
        // Checks the hand-written records first, so a miscounted blank is reported as wrong test
        // data and not as an exporter difference.
        for (const QString& record : table.records)
            ASSERT_EQ(relvano::foundation::gbkLength(record), table.recordBytes)
                << "test data: " << record.toStdString();
        EXPECT_EQ(dataFile(stem), records(table.records));
        EXPECT_EQ(indexFile(stem), indexBytes(table.index));
    }

    // Thirteen data files and thirteen index files make 26. Hidden files are listed too, since a
    // leftover whose name starts with a dot would otherwise go unnoticed.
    const QStringList left = QDir(folder.path(QStringLiteral("TXT"))).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.size(), 26) << left.join(u' ').toStdString(); // no temp.ini, no old index, no temporaries
    EXPECT_TRUE(folder.errorLog().isEmpty());
}

// Every progress event of a run, one line each; the boxes shown so far are counted at the end.
class RecordingProgress : public relvano::exports::ExportProgress {
public:
    explicit RecordingProgress(const RecordingConsole& console)
        : m_console(console) {}
    void exportStarted(int tableCount) override { events.append(u"started %1"_s.arg(tableCount)); }
    void tableStarted(const QString& stem, int position) override {
        events.append(u"table %1 %2"_s.arg(position).arg(stem));
    }
    void tableFinished(const QString& stem, bool written, qint64 records, double seconds) override {
        // The duration differs from run to run, so it stays out of the event text and is only
        // checked not to be negative.
        events.append(written ? u"written %1 %2"_s.arg(stem).arg(records) : u"failed %1"_s.arg(stem));
        EXPECT_GE(seconds, 0.0);
    }
    void exportFinished() override {
        events.append(u"finished"_s);
        // Stores how many boxes had been shown when the run reported its end, so that the test can
        // tell whether the closing box came before or after this call. The initial -1 means the
        // call never came.
        boxesBeforeFinished = m_console.messages.size();
    }
    QStringList events;
    qsizetype boxesBeforeFinished = -1;

private:
    const RecordingConsole& m_console;
};

TEST_F(ExportRunTest, ProgressNamesEveryTableWithTheRecordsOfItsDataFile) {
    writeDbSet(ExportDatabase::server().socketFolder(), QStringLiteral("reference"),
               QString::fromUtf16(PostgresServer::User), QString::fromUtf16(PostgresServer::Password));
    copyReferenceQueries();
    // This table's failure stays its own: no other table depends on its index, so one failed event
    // and twelve written ones follow.
    writeQuery(QStringLiteral("客户要求表"), QStringLiteral("SELECT * FROM no_such_table")); // looked up by none
    RecordingProgress progress(folder.console);
    EXPECT_FALSE(runExport(&progress));

    // One start, a pair for each of the 13 tables and one finish make 28 events. Position p has
    // its pair at 1 + 2p and 2 + 2p, so the last table, p = 12, uses 25 and 26 and the finish is
    // at 27. It is an ASSERT because the loop below indexes on that count.
    ASSERT_EQ(progress.events.size(), 1 + 2 * 13 + 1) << progress.events.join(u" | ").toStdString();
    EXPECT_EQ(progress.events.first(), u"started 13"_s);
    EXPECT_EQ(progress.events.last(), u"finished"_s);
    // The closing box comes after the progress has closed; the failure boxes of 客户要求表 before it.
    EXPECT_EQ(progress.boxesBeforeFinished, folder.console.messages.size() - 1);
    EXPECT_EQ(messageTexts().last(), Finished);
    EXPECT_EQ(failedTables(), QStringList{u"客户要求表"_s});
    for (int position = 0; position < 13; ++position) {
        const QString started = progress.events[1 + 2 * position];
        const QString stem = started.section(u' ', 2);
        EXPECT_EQ(started, u"table %1 %2"_s.arg(position).arg(stem));
        const QString finished = progress.events[2 + 2 * position];
        if (stem == u"客户要求表"_s) {
            EXPECT_EQ(finished, u"failed 客户要求表"_s);
            continue;
        }
        // The records of the data file: every one ends in CR LF; a table without records is one CR LF.
        const QByteArray data = dataFile(stem);
        const qsizetype records = data == "\r\n" ? 0 : data.count("\r\n");
        EXPECT_EQ(finished, u"written %1 %2"_s.arg(stem).arg(records));
    }
}

TEST_F(ExportRunTest, TablesThatLookUpAFailedTableKeepTheirOldFiles) {
    writeDbSet(ExportDatabase::server().socketFolder(), QStringLiteral("reference"),
               QString::fromUtf16(PostgresServer::User), QString::fromUtf16(PostgresServer::Password));
    copyReferenceQueries();
    writeQuery(QStringLiteral("菜品表"), QStringLiteral("SELECT * FROM no_such_table"));
    const QString lookingUpDishes[] = {u"菜品套餐内容表"_s, u"推荐菜品内容表"_s, u"例牌表"_s};
    for (const QString& stem : lookingUpDishes)
        folder.writeFile(u"TXT/"_s + stem + u".TXT"_s, "last good run\r\n");

    EXPECT_FALSE(runExport());
    EXPECT_EQ(failedTables(), (QStringList{u"菜品表"_s, u"菜品套餐内容表"_s, u"推荐菜品内容表"_s, u"例牌表"_s}));
    for (const QString& stem : lookingUpDishes)
        EXPECT_EQ(dataFile(stem), QByteArray("last good run\r\n")) << stem.toStdString();
    EXPECT_EQ(folder.errorLog().filter(u"its table failed in this run"_s).size(), 3);
    // Tables that look up only tables that were written are exported as usual.
    EXPECT_TRUE(folder.exists(u"TXT/桌台表.TXT"_s));
}

TEST_F(ExportRunTest, PasswordWithSemicolonAndBraceConnects) {
    // The fixture's password is "pg;pa}ss=1": unbraced, its ';' would end the value early.
    writeQuery(QStringLiteral("区域表"), QStringLiteral("SELECT 'A', CURRENT_USER"));
    runExport();
    // The name column holds CURRENT_USER, so the record shows that the query ran under the user
    // from DBSet.ini: index 01, then the name filled to 20 bytes.
    EXPECT_EQ(dataFile(QStringLiteral("区域表")), records({u"01relvano             "_s}));
    EXPECT_TRUE(folder.errorLog().filter(u"mdl_DataBase").isEmpty());
}

TEST_F(ExportRunTest, StoppedServerShowsTheLinkBoxAndEveryTableFails) {
    // A server folder where no server runs: what a stopped server looks like to the driver.
    QTemporaryDir stopped;
    expectLinkFailure(stopped.path(), Restaurant, QString::fromUtf16(PostgresServer::Password));
}

TEST_F(ExportRunTest, WrongDatabaseShowsTheLinkBox) {
    expectLinkFailure(ExportDatabase::server().socketFolder(), QStringLiteral("no_such_db"),
                      QString::fromUtf16(PostgresServer::Password));
}

TEST_F(ExportRunTest, WrongPasswordShowsTheLinkBoxWithoutThePassword) {
    // Differs from the right password in the last character alone, so the two pieces that
    // expectLinkFailure searches for occur in it as well.
    expectLinkFailure(ExportDatabase::server().socketFolder(), Restaurant, QStringLiteral("pg;pa}ss=2"));
}

TEST_F(ExportRunTest, MissingSettingsSkipTheConnectionSilently) {
    // Null texts leave UID and PWD out of the file altogether, so no connection is tried and no
    // link box appears; each table then fails by itself.
    writeDbSet(ExportDatabase::server().socketFolder(), Restaurant, QString(), QString());
    copyReferenceQueries();
    folder.writeFile(QStringLiteral("TXT/菜品表.TXT"), "old dishes\r\n");
    EXPECT_FALSE(runExport());
    const QStringList texts = messageTexts();
    // Two boxes per table and the closing one make 27. Table n has its error box at 2n and its
    // failure box at 2n + 1, which is why the loop reads even positions only.
    ASSERT_EQ(texts.size(), 27);
    for (int table = 0; table < 13; ++table) {
        EXPECT_TRUE(texts[2 * table].contains(u"Error Number:3704")) << texts[2 * table].toStdString();
        EXPECT_EQ(folder.console.messages[2 * table].title, QStringLiteral("Prompt "));
    }
    EXPECT_EQ(failedTables().size(), 13);
    EXPECT_EQ(texts.last(), Finished);
    EXPECT_TRUE(folder.errorLog().filter(u"mdl_DataBase").isEmpty());
    EXPECT_EQ(dataFile(QStringLiteral("菜品表")), QByteArray("old dishes\r\n"));
    EXPECT_FALSE(folder.exists(QStringLiteral("TXT/temp.ini")));
}

TEST_F(ExportRunTest, FolderThatCannotBeMadeEndsTheRunBeforeTheSettings) {
    // The fixture's SetUp wrote this file, so it must go first: the last check takes its return as
    // the sign that the run got as far as the settings.
    QFile::remove(folder.path(QStringLiteral("DBSet.ini")));
    QDir(folder.path(QStringLiteral("TXT"))).removeRecursively();
    // Works only after the folder has been removed. A plain file of that name then keeps the run
    // from making the folder, and the run ends with its single error box and no closing box.
    folder.writeFile(QStringLiteral("TXT"), "a file where the folder belongs");
    EXPECT_FALSE(runExport());
    ASSERT_EQ(folder.console.messages.size(), 1);
    EXPECT_TRUE(messageTexts().first().startsWith(u"Error Module:frmMain.Create_TXT\n\rError Number:75"));
    EXPECT_FALSE(folder.exists(QStringLiteral("DBSet.ini"))) << "the settings were read";
}

TEST_F(ExportRunTest, NothingToDeleteEndsTheRun) {
    // temp.ini cannot be written when a folder has its name, so no index file is there to delete.
    QFile::remove(folder.path(QStringLiteral("DBSet.ini")));
    QDir().mkpath(folder.path(QStringLiteral("TXT/temp.ini")));
    EXPECT_FALSE(runExport());
    ASSERT_EQ(folder.console.messages.size(), 1);
    EXPECT_TRUE(messageTexts().first().startsWith(u"Error Module:frmMain.Create_TXT\n\rError Number:53"));
    EXPECT_FALSE(folder.exists(QStringLiteral("DBSet.ini")));
}

// The driver registration is read once per process, so these runs go to a process of their own.
class MissingDriverTest : public ExportFixture {
protected:
    // Runs the probe in a child process whose ODBC registration is the given text. ODBCSYSINI
    // names the folder in which unixODBC looks for odbcinst.ini. The temporary folder is deleted
    // when this function returns, so the wait must come before that. The checks are EXPECTs
    // because an ASSERT cannot be used in a function that returns a value.
    QString runProbe(const QByteArray& odbcinst, int& exitCode) {
        QTemporaryDir registration;
        QFile file(registration.filePath(QStringLiteral("odbcinst.ini")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(odbcinst);
        file.close();
        copyReferenceQueries();
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ODBCSYSINI"), registration.path());
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(RELVANO_EXPORT_PROBE), {folder.dir.path()});
        EXPECT_TRUE(probe.waitForFinished(60'000));
        exitCode = probe.exitCode();
        return QString::fromUtf8(probe.readAllStandardOutput());
    }

    QString errorLogs() const {
        QString text;
        const QDir errors(folder.path(QStringLiteral("Log/Error")));
        for (const QString& name : errors.entryList(QDir::Files))
            text += relvano::foundation::fromGbk(folder.readFile(u"Log/Error/" + name));
        return text;
    }

    void expectInstallBox(const QByteArray& odbcinst) {
        int exitCode = -1;
        const QString output = runProbe(odbcinst, exitCode);
        EXPECT_EQ(exitCode, 1);
        const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
        // Each box is one line, because the probe replaces the breaks inside it: the install box,
        // two per table and the closing box make 28. The ASSERT also protects first() and last().
        ASSERT_EQ(lines.size(), 1 + 2 * 13 + 1) << output.toStdString();
        EXPECT_EQ(lines.first(), QStringLiteral("Prompt|Install SQL Server 2000, Please!"));
        EXPECT_EQ(lines.last(), u"Relvano|" + Finished);
        EXPECT_TRUE(errorLogs().contains(u"Error Module:mdl_DataBase.OpenDB      Error Number: 429"))
            << errorLogs().toStdString();
        EXPECT_FALSE(output.contains(u"pa}ss"));
        EXPECT_FALSE(errorLogs().contains(u"pa}ss"));
    }
};

TEST_F(MissingDriverTest, DriverNotRegisteredShowsTheInstallBox) {
    // The driver library is there but registered under another name. The export looks for "SQL
    // Server", as the third test shows by registering the same library under that name.
    expectInstallBox("[PostgreSQL]\nDriver=" + PostgresServer::psqlOdbcDriver().toUtf8() + "\n");
}

TEST_F(MissingDriverTest, DriverLibraryMissingShowsTheInstallBox) {
    // The reverse case: the name is registered, but the library it points to does not exist. Both
    // cases must end in the same box.
    expectInstallBox("[SQL Server]\nDriver=/nonexistent/libtdsodbc.so\n");
}

// The counterpart to the two tests above: same probe and same query files, but name and library
// are both in place. It shows that their failures come from the registration and not from the way
// the probe is run. Its single output line is the closing box.
TEST_F(MissingDriverTest, ProbeWithTheDriverRegisteredWritesEveryTable) {
    int exitCode = -1;
    const QString output =
        runProbe("[SQL Server]\nDriver=" + PostgresServer::psqlOdbcDriver().toUtf8() + "\n", exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_EQ(output, u"Relvano|" + Finished + u'\n');
}

} // namespace
