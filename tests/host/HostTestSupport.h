// Helpers of the host channel tests: a recording request handler, waiting on the event loop, a
// MainSet.ini writer and a channel over a temporary application folder.
#pragma once

#include "support/WaitFor.h"

#include "foundation/Settings.h"
#include "host/HostChannel.h"
#include "host/HostInterfaces.h"
#include "host/WindowMessages.h"
#include "support/TempAppFolder.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QUdpSocket;

namespace relvano::testing {

class RecordingHandler : public host::HostRequestHandler {
public:
    struct Delivery {
        qint16 pdaNumber;
        qint16 serialNumber;
        bool operator==(const Delivery&) const = default;
    };

    void CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber) override {
        deliveries.append({pdaNumber, serialNumber});
    }
    void closeServer() override {
        ++closes;
        if (onClose)
            onClose();
    }

    QList<Delivery> deliveries;
    int closes = 0;
    std::function<void()> onClose;
};

// The window messages a window has received.
struct Received {
    QList<host::WindowMessage> messages;
    void connectTo(host::WindowMessages& window) {
        QObject::connect(&window, &host::WindowMessages::messageReceived, &window,
                         [this](quint32 m, quint32 w, quint32 l) {
                             messages.append({m, w, l});
                         });
    }
};

// Runs the event loop for a while, to let anything that should not happen show itself.
void settle(int ms = 100);

// Binds the socket on a free port of at most 32767 (a BindPort must fit 16 signed bits); 0 when
// none was found.
quint16 bindLowPort(QUdpSocket& socket);

// A host channel over a temporary application folder with a recording handler and console.
struct ChannelFixture {
    explicit ChannelFixture(const QString& notifyMode, const QString& protocol = QString());

    TempAppFolder app;
    foundation::Modes modes;
    RecordingHandler handler;
    std::unique_ptr<host::HostChannel> channel;

    // Error and event log lines that name the module.
    QStringList errorLinesOf(const QString& module) const;
    QStringList eventLinesOf(const QString& module) const;
};

} // namespace relvano::testing
