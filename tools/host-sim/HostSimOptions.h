// Command-line options of relvano-host-sim, the stand-in for the host ordering application.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace relvano::hostsim {

enum class HostSimMode { Messages, Tcp, Udp };

struct HostSimOptions {
    HostSimMode mode = HostSimMode::Tcp;
    QString appDir;                             // the server's application folder: run/ (mode msg) and TXT/ (replies)
    qint32 handle = 0;                          // msg: this host window's handle
    qint32 serverHandle = 0;                    // msg: the server window's handle, when known before its introduction
    QString host = QStringLiteral("127.0.0.1"); // tcp, udp: the server's address
    quint16 port = 0;                           // tcp: the server's listener
    quint16 bindPort = 0;                       // udp: this host's port (0: a free port)
    quint16 serverPort = 0;                     // udp: the server's BindPort (0: answer the sender of notifications)
    bool autoReply = false;
    QString replyText = QStringLiteral("OK");
    bool quiet = false;
};

// The options of the arguments (program name first); on a bad argument the error text is set and
// the result is empty. --help sets `help`.
std::optional<HostSimOptions> parseHostSimOptions(const QStringList& arguments, QString& error, bool& help);

QString hostSimUsage();

} // namespace relvano::hostsim
