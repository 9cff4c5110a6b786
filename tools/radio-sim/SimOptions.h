// The command line of relvano-radio-sim.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace relvano::radiosim {

struct SimDeviceSpec {
    quint8 type = 3; // 0 CD, 1 RD, 3 PDA
    qint32 number = 0;
    quint16 address = 0;
};

// The raw rate of the radio: the air time that --air-rate 0 reports, and the rate of --real-time.
constexpr quint32 FullAirRate = 250000;
// Near a real one-hop link: a 20,007-byte download frame takes about 8.3 s.
constexpr quint32 DefaultAirRate = 19200;

struct SimOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;                     // 0: any free port, printed as "listening on PORT"
    std::optional<qint32> initResult = 1; // nothing: INIT stays unanswered
    quint8 channel = 15;
    qint32 panId = 300;
    QList<SimDeviceSpec> devices;
    QString uploadDir;    // each accepted PDA uploads every file in it once
    double orderRate = 0; // generated orders per second and PDA; 0: none
    int orderCount = 0;   // orders per PDA; 0: no limit
    QString outDir = QStringLiteral(".");
    bool quiet = false; // no line per frame
    // Bits per second on the air: frames sent to PDAs take their air time at it, one after
    // another. 0: each frame goes out as soon as it comes.
    quint32 airRate = DefaultAirRate;
    double failShare = 0; // share of the download chunks that fail on the air (see FailShare)
    // The server's connection is closed once, after this many download chunks came from it.
    std::optional<qint64> dropLinkAfter;
};

struct ParsedOptions {
    std::optional<SimOptions> options; // nothing: see error (or help)
    bool help = false;
    QString error;
};

ParsedOptions parseSimOptions(const QStringList& arguments);
QString simHelpText();
// A number in decimal or with 0x in hexadecimal.
std::optional<qint64> parseSimNumber(const QString& text);

} // namespace relvano::radiosim
