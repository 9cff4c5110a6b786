// How long until every PDA holds the menu again after one table of the demo menu changed: update
// (only the changed table goes) against a full download of the eight tables, through the real
// relvano program headless and relvano-radio-sim at its real air rate, with 20 PDAs. The demo menu
// is exported from the demo restaurant database (SQLite through its ODBC driver, as scripts/demo
// does); then one dish's price changes, the server exports again, and both ways are timed from the
// command to the last whole file the simulator's PDAs report. The goal: update takes no more than
// 1.1 times the air time of the changed bytes. Not a test: it asserts nothing.
//
//   update_bench [--pdas N] [--air-rate BITS]      (defaults: 20 PDAs, 19200 bit/s)
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

const QStringList Tables{QStringLiteral("菜品类别表"), QStringLiteral("菜品表"),
                         QStringLiteral("菜品套餐表"), QStringLiteral("菜品套餐内容表"),
                         QStringLiteral("推荐菜品表"), QStringLiteral("推荐菜品内容表"),
                         QStringLiteral("退菜理由表"), QStringLiteral("客户要求表")};
constexpr qint64 ChunkBytes = 20000;
constexpr qint64 HeaderBytes = 7;
constexpr int TimeoutMs = 30 * 60 * 1000;

// A child whose standard output is read line by line and counted by pattern.
class Child {
public:
    explicit Child(const QProcessEnvironment& environment) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    }
    ~Child() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
        }
    }

    bool start(const QString& program, const QStringList& arguments) {
        m_process.start(program, arguments);
        return m_process.waitForStarted(10000);
    }
    void write(const QByteArray& line) {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(10000); // no event loop runs to write it later
    }
    // Lines since the start that match.
    int count(const QRegularExpression& pattern) const {
        int matching = 0;
        for (const QString& line : m_lines)
            matching += pattern.match(line).hasMatch() ? 1 : 0;
        return matching;
    }
    // Waits until the count of matching lines reaches at least the number; false after the timeout.
    bool waitFor(const QRegularExpression& pattern, int number, int timeoutMs = TimeoutMs) {
        QElapsedTimer timer;
        timer.start();
        // Events of every child are handled meanwhile: a child whose output is not read stops
        // once its pipe is full.
        QTimer wakeUp;
        wakeUp.start(50);
        while (count(pattern) < number) {
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    const QStringList& lines() const { return m_lines; }
    QProcess& process() { return m_process; }

private:
    void read() {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};

bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
         const QByteArray& input = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return false;
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(5 * 60 * 1000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "update_bench: %s failed:\n%s%s\n", qPrintable(program),
                     process.readAllStandardOutput().constData(), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The air time of a file's download frames to one PDA at the rate, as the simulator counts it:
// each frame (a chunk and its header) in whole milliseconds, rounded up.
qint64 airtimeMs(qint64 fileBytes, qint64 bitsPerSecond) {
    qint64 total = 0;
    for (qint64 left = fileBytes; left > 0; left -= ChunkBytes) {
        const qint64 frame = std::min(left, ChunkBytes) + HeaderBytes;
        total += (frame * 8 * 1000 + bitsPerSecond - 1) / bitsPerSecond;
    }
    return total;
}

QString odbcDriver() {
    for (const QString& path : {QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"),
                                QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"),
                                QStringLiteral("/usr/lib/odbc/libsqlite3odbc.so")}) {
        if (QFile::exists(path))
            return path;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    int pdas = 20;
    qint64 airRate = 19200;
    const QStringList arguments = application.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--pdas"))
            pdas = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--air-rate"))
            airRate = arguments[i + 1].toLongLong();
    }
    if (pdas < 1 || pdas > 200 || airRate <= 0) {
        std::fprintf(stderr, "usage: update_bench [--pdas 1..200] [--air-rate BITS]\n");
        return 2;
    }
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString driver = odbcDriver();
    if (sqlite.isEmpty() || driver.isEmpty()) {
        std::fprintf(stderr, "update_bench: needs sqlite3 and the SQLite ODBC driver (scripts/setup)\n");
        return 1;
    }

    // The demo's application folder: its query files, the demo restaurant database reached as
    // "SQL Server" through the SQLite ODBC driver, no host channel, the text device table.
    QTemporaryDir folder;
    const QString app = folder.filePath(QStringLiteral("app"));
    const QString source = QStringLiteral(RELVANO_SOURCE_DIR);
    QDir().mkpath(app + QStringLiteral("/TXT"));
    QDir().mkpath(app + QStringLiteral("/Log"));
    QDir().mkpath(app + QStringLiteral("/SQL"));
    QDir().mkpath(folder.filePath(QStringLiteral("odbc")));
    for (const QString& name : QDir(source + QStringLiteral("/appdir/SQL")).entryList(QDir::Files))
        QFile::copy(source + QStringLiteral("/appdir/SQL/") + name, app + QStringLiteral("/SQL/") + name);
    const QString database = app + QStringLiteral("/restaurant.db");
    writeAll(app + QStringLiteral("/DBSet.ini"),
             "[DB]\r\nSQLServer=localhost\r\nDatabase=" + database.toUtf8() + "\r\nUID=relvano\r\nPWD=\r\n");
    writeAll(folder.filePath(QStringLiteral("odbc/odbcinst.ini")), "[SQL Server]\nDriver=" + driver.toUtf8() + "\n");
    writeAll(folder.filePath(QStringLiteral("odbc/odbc.ini")), QByteArray());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ODBCSYSINI"), folder.filePath(QStringLiteral("odbc")));
    if (!run(sqlite, {database}, environment,
             readAll(source + QStringLiteral("/docs/restaurant-schema.sql")) +
                 readAll(source + QStringLiteral("/appdir/demo/restaurant-data.sql"))))
        return 1;

    const QString relvano = QStringLiteral(RELVANO_BINARY_DIR "/src/app/relvano");
    if (!run(relvano, {QStringLiteral("--app-dir"), app, QStringLiteral("--export")}, environment))
        return 1;
    const auto menu = [&app] {
        QList<QByteArray> files;
        for (const QString& table : Tables)
            files.append(readAll(app + QStringLiteral("/TXT/") + table + QStringLiteral(".TXT")));
        return files;
    };
    const QList<QByteArray> oldMenu = menu();

    // The coordinator and its PDAs at the real air rate, then the server.
    Child radio(environment);
    QStringList simArguments{QStringLiteral("--port"),
                             QStringLiteral("0"),
                             QStringLiteral("--air-rate"),
                             QString::number(airRate),
                             QStringLiteral("--quiet"),
                             QStringLiteral("--out"),
                             folder.filePath(QStringLiteral("received"))};
    for (int pda = 1; pda <= pdas; ++pda)
        simArguments << QStringLiteral("--pda")
                     << QStringLiteral("%1:0x%2").arg(pda).arg(0x0100 + pda, 4, 16, QLatin1Char('0'));
    if (!radio.start(QStringLiteral(RELVANO_BINARY_DIR "/tools/radio-sim/relvano-radio-sim"), simArguments))
        return 1;
    const QRegularExpression listening(QStringLiteral("^listening on (\\d+)$"));
    if (!radio.waitFor(listening, 1, 10000))
        return 1;
    QString port;
    for (const QString& line : radio.lines()) {
        if (const QRegularExpressionMatch match = listening.match(line); match.hasMatch())
            port = match.captured(1);
    }
    writeAll(app + QStringLiteral("/MainSet.ini"),
             "[NotifyMode]\r\nMode=\r\n[DeviceSave]\r\nMode=TXT\r\n[Radio]\r\nPort=tcp:127.0.0.1:" + port.toLatin1() +
                 "\r\n[Web]\r\nListen=off\r\n");
    Child server(environment);
    if (!server.start(relvano, {QStringLiteral("--app-dir"), app, QStringLiteral("--headless")}))
        return 1;
    if (!radio.waitFor(QRegularExpression(QStringLiteral("^registered PDA \\d+ at .*: accepted$")), pdas, 60000)) {
        std::fprintf(stderr, "update_bench: the PDAs did not all join\n");
        return 1;
    }

    const QRegularExpression complete(QStringLiteral("^download complete PDA "));
    // Sends the command and waits for that many more whole files at the PDAs; the seconds it took.
    const auto timed = [&](const QByteArray& command, int files) -> double {
        const int before = radio.count(complete);
        QElapsedTimer timer;
        timer.start();
        server.write(command);
        if (!radio.waitFor(complete, before + files))
            return -1;
        return double(timer.nsecsElapsed()) / 1e9;
    };

    qint64 menuBytes = 0;
    for (const QByteArray& file : oldMenu)
        menuBytes += file.size();
    std::printf("update_bench: %d PDAs at %lld bit/s; the demo menu's eight tables hold %lld bytes\n", pdas,
                static_cast<long long>(airRate), static_cast<long long>(menuBytes));
    const double first = timed("update", pdas * int(Tables.size()));
    std::printf("  first update (every table to every PDA):            %8.1f s\n", first);

    // One dish's price changes; the server exports again.
    if (!run(sqlite, {database, QStringLiteral("UPDATE dish SET price = price + 1 WHERE code = 'D0101';")},
             environment))
        return 1;
    server.write("generate");
    if (!server.waitFor(QRegularExpression(QStringLiteral("^generate: (done|failed)$")), 1)) {
        std::fprintf(stderr, "update_bench: the server's export did not end\n");
        return 1;
    }
    const QList<QByteArray> newMenu = menu();
    QStringList changed;
    qint64 changedBytes = 0;
    qint64 changedAirMs = 0;
    for (qsizetype index = 0; index < Tables.size(); ++index) {
        if (newMenu[index] == oldMenu[index])
            continue;
        changed.append(Tables[index] + QStringLiteral(" (%1 bytes)").arg(newMenu[index].size()));
        changedBytes += newMenu[index].size();
        changedAirMs += airtimeMs(newMenu[index].size(), airRate);
    }
    std::printf("  changed: %s\n", qPrintable(changed.join(QStringLiteral(", "))));
    const double airSeconds = double(changedAirMs) * pdas / 1000.0;

    const double update = timed("update", pdas * int(changed.size()));
    QStringList everyPda;
    for (int pda = 1; pda <= pdas; ++pda)
        everyPda.append(QString::number(pda));
    const double full =
        timed("download " + everyPda.join(u',').toLatin1() + " 0,1,2,3,4,5,6,7", pdas * int(Tables.size()));
    std::printf("  air time of the changed bytes to every PDA:          %8.1f s\n", airSeconds);
    std::printf("  update (the changed table to every PDA):             %8.1f s  (%.3f x the air time)\n", update,
                airSeconds > 0 ? update / airSeconds : 0.0);
    std::printf("  full download of the eight tables to every PDA:      %8.1f s  (update takes %.1f %% of it)\n", full,
                full > 0 ? 100.0 * update / full : 0.0);
    server.write("quit");
    server.process().waitForFinished(20000);
    return first < 0 || update < 0 || full < 0 ? 1 : 0;
}
