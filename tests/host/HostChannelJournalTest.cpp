// Notifications that cannot reach the host wait in the journal and follow in order, each once, when
// it is back: a window that appears again, a TCP host that connects, also after a restart.
#include "HostTestSupport.h"
#include "host/WindowMessages.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace relvano::host;
using relvano::testing::ChannelFixture;
using relvano::testing::Received;
using relvano::testing::settle;
using relvano::testing::waitFor;
using relvano::testing::writeMainSet;

namespace {

TEST(HostChannelJournalTest, WindowMessagesWaitUntilTheHostWindowIsBackThenFollowInOrderOnce) {
    ChannelFixture fixture(u"MSG"_qs);
    fixture.channel->setOwnHandle(779);
    ASSERT_FALSE(fixture.channel->setUp(u"4660"_qs)); // no host window yet
    QList<qsizetype> counts;
    fixture.channel->setWaitingObserver([&](qsizetype waiting) { counts.append(waiting); });

    for (const qint32 pda : {11, 12, 11})
        EXPECT_TRUE(fixture.channel->SendNotify(pda, 1, u"O.TXT"_qs));
    // Each failed post is reported as before, and waits.
    EXPECT_EQ(fixture.eventLinesOf(u"frmMain.SendNotify"_qs).size(), 3);
    EXPECT_EQ(fixture.app.console.status[1], u"发送句柄消息失败！"_qs);
    EXPECT_EQ(fixture.channel->waitingNotifications(), 3);

    WindowMessages host(fixture.app.dir.path());
    Received received;
    received.connectTo(host);
    ASSERT_FALSE(host.bind(4660));
    // Tried again every two seconds.
    ASSERT_TRUE(waitFor([&] { return received.messages.size() == 3; }, 3 * HostChannel::RetryMilliseconds));
    EXPECT_EQ(received.messages, (QList<WindowMessage>{{1280, 0, 11}, {1280, 0, 12}, {1280, 0, 11}}));
    EXPECT_EQ(counts, (QList<qsizetype>{1, 2, 3, 2, 1, 0}));

    // A newer one goes at once, and nothing comes twice.
    EXPECT_TRUE(fixture.channel->SendNotify(13, 2, u"O13.TXT"_qs));
    settle(HostChannel::RetryMilliseconds + 200);
    EXPECT_EQ(received.messages.size(), 4);
    EXPECT_EQ(received.messages.last(), (WindowMessage{1280, 0, 13}));
}

TEST(HostChannelJournalTest, TcpNotificationsWaitForAHostAcrossARestartAndComeBeforeAnythingNewer) {
    ChannelFixture fixture(u"SCK"_qs, u"TCP"_qs);
    writeMainSet(fixture.app, {u"[TCP]"_qs, u"LocalPort=0"_qs});
    ASSERT_FALSE(fixture.channel->setUp(QString()));
    const QList<QByteArray> texts = {"1|1|O1.TXT", "2|1|O2.TXT", "1|2|O1.TXT", "2|2|O2.TXT", "1|3|O1.TXT"};
    for (const QByteArray& text : texts) {
        const QList<QByteArray> fields = text.split('|');
        EXPECT_FALSE(fixture.channel->SendNotify(fields[0].toInt(), qint16(fields[1].toInt()),
                                                 QString::fromLatin1(fields[2])));
    }
    EXPECT_EQ(fixture.errorLinesOf(u"frmMain.SendNotify"_qs).size(), 5);

    // The server restarts on the same folder.
    fixture.channel->takeDown();
    fixture.channel = std::make_unique<HostChannel>(*fixture.app.foundation, fixture.modes, fixture.handler);
    ASSERT_FALSE(fixture.channel->setUp(QString()));
    EXPECT_EQ(fixture.channel->waitingNotifications(), 5);

    QTcpSocket host;
    QList<QByteArray> reads;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> readAt;
    QObject::connect(&host, &QTcpSocket::readyRead, [&] {
        reads.append(host.readAll());
        readAt.append(clock.elapsed());
    });
    host.connectToHost(QHostAddress::LocalHost, fixture.channel->tcpPort());
    ASSERT_TRUE(waitFor([&] { return fixture.channel->hasHostConnection(); }));
    // A newer notification while the backlog is on its way goes behind it.
    EXPECT_TRUE(fixture.channel->SendNotify(3, 9, u"O3.TXT"_qs));
    ASSERT_TRUE(waitFor([&] { return fixture.channel->waitingNotifications() == 0; }));
    ASSERT_TRUE(waitFor([&] { return reads.join().size() >= texts.join().size() + 10; }));
    settle(3 * HostChannel::ReplayPaceMilliseconds);
    EXPECT_EQ(reads.join(), texts.join() + "3|9|O3.TXT");
    // Paced: the six went out one after another, a pause apart, however the reads cut them.
    EXPECT_GE(readAt.last() - readAt.first(), 4 * HostChannel::ReplayPaceMilliseconds)
        << reads.join(' ').toStdString();
}

} // namespace
