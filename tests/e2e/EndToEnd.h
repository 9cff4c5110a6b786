// What the end-to-end tests share: the real binaries started as child processes whose standard
// output is read line by line, and free ports for them.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace relvano::e2e {

inline constexpr int Timeout = 15000;

// A child process whose standard output is collected line by line.
class Child {
public:
    explicit Child(QString name);
    ~Child();

    bool start(const QString& program, const QStringList& arguments);
    // Waits for an output line after the last one matched that matches pattern; its match, or no
    // match after the timeout or when the process has ended.
    QRegularExpressionMatch waitForLine(const QString& pattern, int timeout = Timeout);
    void write(const QString& line);
    // Everything the process wrote so far, for failure messages.
    QString transcript();
    void stop();
    QProcess& process() { return m_process; }

private:
    void collect();

    QString m_name;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    qsizetype m_searched = 0;
};

// A program of the build tree, e.g. "src/app/relvano".
QString binary(const char* relative);
// A free UDP port; low enough for BindPort, which must fit a 16-bit signed number.
quint16 freeUdpPort();
// The radio simulator with PDA 7 at 0x1234 (at once, no air time) and the host simulator, which
// answers every order with the reply "OK" over UDP, around a temporary application folder with
// TXT/, Log/ and the MainSet.ini of a server between them (udpMainSet).
class SimulatorRig {
public:
    // Starts both simulators and writes MainSet.ini; empty text when all went well, otherwise what
    // failed, with what the simulators said.
    QString start();

    QTemporaryDir folder;
    Child radio{QStringLiteral("relvano-radio-sim")};
    Child host{QStringLiteral("relvano-host-sim")};
};

// MainSet.ini of a server that notifies the host over UDP, keeps its devices in the text table and
// reaches the coordinator at 127.0.0.1:radioPort; its web console is off (Listen=off ends the text).
QByteArray udpMainSet(const QString& radioPort, quint16 hostPort, quint16 bindPort);

} // namespace relvano::e2e
