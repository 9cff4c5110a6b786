// Fuzz target: the host's socket requests, TCP and UDP, from the bytes that arrive to the calls
// the server makes. Besides not crashing: a text without line breaks makes at most one call, and
// every delivery call carries numbers that the text spelled out.
//
// Input: one byte choosing the socket (bit 0: UDP), then the bytes of one arrival.
#include "FuzzSupport.h"
#include "foundation/Gbk.h"
#include "foundation/Settings.h"
#include "host/HostChannel.h"
#include "host/RequestText.h"

using namespace relvano;

namespace {

class CountingHandler : public host::HostRequestHandler {
public:
    void CD_PDA_TXT_REQ(qint16 pdaNumber, qint16 serialNumber) override {
        deliveries.append({pdaNumber, serialNumber});
    }
    void closeServer() override { ++closes; }

    QList<QPair<qint16, qint16>> deliveries;
    int closes = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzing::initialise();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzzing::ScratchFolder& app = fuzzing::scratchFolder();
    app.reset();
    foundation::Modes modes;
    modes.g_NotifyMode = QStringLiteral("SCK");
    modes.g_Protocol = (data[0] & 1) ? QStringLiteral("UDP") : QStringLiteral("TCP");
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);

    CountingHandler handler;
    host::HostChannel channel(*app.foundation, modes, handler);
    const int boxesBefore = app.console.messages;
    if (data[0] & 1)
        channel.udpServer_DataArrival(bytes);
    else
        channel.tcpServer_DataArrival(bytes);

    const QString text = foundation::fromGbk(bytes);
    const bool oneLine = !text.contains(u'\n') && !text.contains(u'\r');
    const int calls = int(handler.deliveries.size()) + handler.closes + (app.console.messages - boxesBefore);
    if (oneLine && calls != 1)
        fuzzing::fail("one line of text made other than one request");
    if (handler.closes > 1)
        fuzzing::fail("the server was closed twice");
    // The digits of each number stand in the text (a sign and leading zeros may come before them).
    for (const auto& [pdaNumber, serialNumber] : handler.deliveries) {
        if (!text.contains(QString::number(qAbs(int(pdaNumber)))) ||
            !text.contains(QString::number(qAbs(int(serialNumber)))))
            fuzzing::fail("a delivery for numbers the request did not hold");
    }
    fuzzing::deleteLaterObjects();
    return 0;
}
