// Load with nothing lost: 50 PDAs upload 200 orders each through one coordinator, with radio
// redeliveries (the same delivery sequence number twice in a row) and PDA resends (the same
// message serial number in a new delivery) mixed in. Every distinct upload must be stored once and
// notified once; no repeat may be notified. The figures are printed.
#include "FaultRig.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cstdio>

using namespace relvano;
using namespace relvano::faults;
using namespace Qt::StringLiterals;

namespace {

constexpr int Pdas = 50;
constexpr int UploadsPerPda = 200;

struct Upload {
    QByteArray name;
    QByteArray content;
    QByteArray frame;
};

TEST(LoadTest, FiftyPdasTwoHundredUploadsEachNothingLostNoRepeatNotified) {
    TestCoordinator coordinator;
    HostClient host;
    ServerRun server;
    const quint16 hostPort = freePort();
    server.writeMainSet(hostPort, coordinator.port());
    ASSERT_TRUE(server.start()) << server.err.toStdString();
    ASSERT_TRUE(waitFor([&] { return coordinator.initCount() >= 1; }));

    host.connectTo(hostPort);
    ASSERT_TRUE(waitFor([&] { return host.connected(); }));
    // Probes of PDA 250 until the server has taken the host connection.
    int probe = 1;
    for (; probe < 20; ++probe) {
        const QString name = u"P250_"_s + QString::number(probe) + u".TXT"_s;
        coordinator.deliverFresh(uploadFrame(250, probe, name.toLatin1(), "probe"));
        if (waitFor([&] { return host.countFor(name) > 0; }, 1000))
            break;
    }
    ASSERT_LT(probe, 20) << "the host never got a notification";
    const int probeNotifications = int(host.notifications().size());

    // The schedule: PDAs take turns at random (fixed seed); a PDA's serial numbers run on from a
    // start of its own and wrap after 255 (PDA 1 starts at 0); before its next upload a PDA may
    // resend its last one, and the coordinator may deliver anything twice.
    QRandomGenerator random(20240315);
    QList<Upload> uploads;
    QList<int> next(Pdas + 1, 0);
    QList<int> pending; // PDAs with uploads left
    for (int pda = 1; pda <= Pdas; ++pda)
        pending.append(pda);
    QHash<int, QByteArray> lastFrame;
    int redeliveries = 0;
    int resends = 0;
    QByteArray stream;
    quint8 sequence = 0;
    const auto deliver = [&](const QByteArray& frame, bool twice) {
        stream += radio::encodeMessage(radio::LinkType::UserData, radio::userDataBody(0x1234, sequence, frame));
        if (twice) {
            stream += radio::encodeMessage(radio::LinkType::UserData, radio::userDataBody(0x1234, sequence, frame));
            ++redeliveries;
        }
        ++sequence;
    };
    sequence = coordinator.nextSequence(); // carries on after the probes
    while (!pending.isEmpty()) {
        const qsizetype slot = random.bounded(pending.size());
        const int pda = pending[slot];
        if (lastFrame.contains(pda) && random.bounded(10) == 0) {
            deliver(lastFrame[pda], random.bounded(10) == 0);
            ++resends;
        }
        const int index = next[pda]++;
        Upload upload;
        upload.name = "O" + QByteArray::number(pda) + "_" + QByteArray::number(index) + ".TXT";
        upload.content = "ORDER PDA " + QByteArray::number(pda) + " NO " + QByteArray::number(index) + " " +
                         QByteArray(int(random.bounded(200)), char('a' + index % 26));
        upload.frame = uploadFrame(pda, ((pda - 1) * 37 + index) % 256, upload.name, upload.content);
        deliver(upload.frame, random.bounded(10) == 0);
        lastFrame[pda] = upload.frame;
        uploads.append(upload);
        if (next[pda] == UploadsPerPda)
            pending.removeAt(slot);
    }
    for (auto it = lastFrame.cbegin(); it != lastFrame.cend(); ++it) { // a last resend of each PDA
        deliver(it.value(), false);
        ++resends;
    }

    // Written in slices, as a coordinator's radio would hand them over.
    constexpr qsizetype Slice = 64 * 1024;
    for (qsizetype offset = 0; offset < stream.size(); offset += Slice) {
        coordinator.deliverRaw(stream.mid(offset, Slice));
        waitFor([] { return false; }, 5);
    }
    const qsizetype expected = probeNotifications + uploads.size();
    waitFor(
        [&] { return host.notifications().size() >= expected && server.events().filter(u"重发"_s).size() >= resends; },
        180000);
    ASSERT_TRUE(server.quit()) << server.err.toStdString();

    int stored = 0;
    int lost = 0;
    for (const Upload& upload : uploads) {
        const QByteArray content = server.readFile(u"TXT/"_s + QString::fromLatin1(upload.name));
        if (content == upload.content + "\r\n")
            ++stored;
        else
            ++lost;
    }
    QHash<QString, int> notifiedCount;
    for (const auto& notification : host.notifications())
        ++notifiedCount[notification.fileName];
    int notified = 0;
    int notifiedTwice = 0;
    for (const Upload& upload : uploads) {
        const int count = notifiedCount.value(QString::fromLatin1(upload.name));
        notified += count >= 1 ? 1 : 0;
        notifiedTwice += count > 1 ? count - 1 : 0;
    }
    const int repeatLines = int(server.events().filter(u"重发"_s).size());
    std::printf("load: %d PDAs x %d uploads = %d distinct, %d radio redeliveries, %d PDA resends\n"
                "load: stored %d, notified %d, lost %d, repeats notified %d, resends logged %d\n",
                Pdas, UploadsPerPda, int(uploads.size()), redeliveries, resends, stored, notified, lost, notifiedTwice,
                repeatLines);
    std::fflush(stdout);
    EXPECT_EQ(stored, int(uploads.size()));
    EXPECT_EQ(notified, int(uploads.size()));
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(notifiedTwice, 0);
    EXPECT_EQ(repeatLines, resends); // each resend dropped by its serial number, each redelivery unseen
    EXPECT_TRUE(server.errors().isEmpty()) << server.errors().join(u'\n').toStdString();
}

} // namespace
