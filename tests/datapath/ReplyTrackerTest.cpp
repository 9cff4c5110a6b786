// Replies delivered: a reply frame A2 counts for its PDA when the coordinator reports it sent
// (status 2) under the queue ID the control gave it; any other end, or a queue ID given to another
// frame first, leaves the count alone.
#include "DataPathFixture.h"
#include "devices/DeviceHealth.h"
#include "radio/RadioControl.h"
#include "radio/ReplyTracker.h"

#include <optional>

using namespace relvano;
using namespace relvano::testing;

namespace {

constexpr devices::DeviceKey Pda7{devices::DeviceTypePDA, 7};

class ReplyTrackerTest : public DataPathTest {
protected:
    ReplyTrackerTest()
        : replies(health) {
        store.addPda(7, 0x1234);
        app.writeFile(QStringLiteral("TXT/R007.TXT"), "OK");
        sendPath->setReplyTracker(&replies);
    }

    // Delivers PDA 7's reply; its queue ID.
    qint32 deliver() {
        delivery->CD_PDA_TXT_REQ(7, 3);
        return control.frames.last().result;
    }

    devices::DeviceHealth health;
    radio::ReplyTracker replies;
};

TEST_F(ReplyTrackerTest, OnlyASentReplyCounts) {
    struct Case {
        const char* name;
        QList<qint32> statuses; // reported for the reply's queue ID, in order
        bool otherFrameFirst;   // the queue ID is given to another frame before any status
        bool linkLostFirst;     // the coordinator link breaks before any status
        qint64 replies;
        qsizetype waiting; // replies still waiting for their status at the end
    } cases[] = {
        {"sent", {2}, false, false, 1, 0},
        {"sending then sent", {1, 2}, false, false, 1, 0},
        {"not sent yet, then sent", {0, 2}, false, false, 1, 0},
        {"still sending", {1}, false, false, 0, 1},
        {"failed", {-1}, false, false, 0, 0},
        {"no record", {-2}, false, false, 0, 0},
        {"failed, then a stray sent", {-1, 2}, false, false, 0, 0},
        {"sent twice counts once", {2, 2}, false, false, 1, 0},
        {"queue ID given to a download chunk", {2}, true, false, 0, 0},
        {"link lost", {2}, false, true, 0, 0},
        {"another queue ID sent", {}, false, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices::DeviceHealth book;
        radio::ReplyTracker tracker(book);
        sendPath->setReplyTracker(&tracker);
        const qint32 queueId = deliver();
        if (c.otherFrameFirst) {
            control.nextQueueId = queueId; // the coordinator's queue IDs came round again
            ASSERT_TRUE(sendPath->SendMessage(0x1234, QStringLiteral("0407000101000801")));
            ASSERT_EQ(control.frames.last().result, queueId);
        }
        if (c.linkLostFirst)
            tracker.linkLost();
        for (qint32 status : c.statuses)
            tracker.statusReported(queueId, status);
        tracker.statusReported(queueId + 1000, 2);
        EXPECT_EQ(book.recordOf(Pda7).replies, c.replies);
        EXPECT_EQ(tracker.waitingReplies(), c.waiting);
        sendPath->setReplyTracker(nullptr);
    }
}

TEST_F(ReplyTrackerTest, StatusReportedWhileTheSendLetsEventsThroughCounts) {
    // The activity line of the sent frame lets waiting events run; the coordinator's "sent" can
    // come in there, before SendReply returns.
    std::optional<qint32> reportedInPump;
    foundation::Foundation pumped(foundation::AppFolder(app.dir.path()), app.clock, app.console,
                                  foundation::EventPump([&] {
                                      if (reportedInPump || control.frames.isEmpty())
                                          return;
                                      reportedInPump = control.frames.last().result;
                                      replies.statusReported(*reportedInPump, qint32(radio::SendStatus::Sent));
                                  }));
    radio::SendPath path(pumped, control, store);
    path.setReplyTracker(&replies);
    ASSERT_TRUE(path.SendReply(0x1234, QStringLiteral("A20703085230303"), 7));
    ASSERT_TRUE(reportedInPump.has_value());
    EXPECT_EQ(health.recordOf(Pda7).replies, 1);
    EXPECT_EQ(replies.waitingReplies(), 0);
}

TEST_F(ReplyTrackerTest, RefusedReplyIsNeverCounted) {
    control.queueResult = radio::RadioQueueFull;
    deliver();
    replies.statusReported(radio::RadioQueueFull, qint32(radio::SendStatus::Sent));
    EXPECT_EQ(health.recordOf(Pda7).replies, 0);
    EXPECT_EQ(replies.waitingReplies(), 0);
}

} // namespace
