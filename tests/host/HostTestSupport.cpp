/*
 * Runs the event loop for a fixed time, finds a port that fits a BindPort setting, and builds a
 * channel over a temporary folder whose logs can be searched by module.
 */
#include "HostTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QUdpSocket>

namespace relvano::testing {

void settle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

quint16 bindLowPort(QUdpSocket& socket) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        // bounded(12000) gives 0 to 11999, so ports run from 20000 to 31999 and stay below 32768.
        const quint16 port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (socket.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress))
            return port;
    }
    return 0;
}

// The channel gets references into the fixture, so app, modes and handler must stay declared
// before it.
ChannelFixture::ChannelFixture(const QString& notifyMode, const QString& protocol)
    : modes{notifyMode, protocol, QString()}
    , channel(std::make_unique<host::HostChannel>(*app.foundation, modes, handler)) {}

static QStringList linesOf(const QStringList& lines, const QString& module) {
    QStringList found;
    for (const QString& line : lines) {
        // The blanks after the name end the match, so a module whose name merely begins the same
        // way is not counted.
        if (line.contains(u"Module:" + module + u"     "))
            found.append(line);
    }
    return found;
}

QStringList ChannelFixture::errorLinesOf(const QString& module) const {
    return linesOf(app.errorLog(), module);
}

QStringList ChannelFixture::eventLinesOf(const QString& module) const {
    return linesOf(app.eventLog(), module);
}

} // namespace relvano::testing
