/*
 * Feeds deliveries and hex text to the frame intake and watches the activity lines, the handler
 * calls and the sequence number it keeps. An accepted delivery is turned into uppercase hex,
 * written as an activity line and passed to the handler registered for its first two characters;
 * its number is stored after that. Deliveries with bad arguments are reported and a repeat of the
 * last number is dropped. Tests that need a clean sequence state or their own event pump build a
 * second intake beside the fixture's.
 */
#include "DataPathFixture.h"
#include "devices/DeviceHealth.h"

#include <QStringList>

using namespace relvano;
using namespace relvano::testing;

namespace {

class FrameIntakeTest : public DataPathTest {
protected:
    // The base constructor has already built the intake and the real handlers, so this
    // registration comes last and takes over the code A3.
    FrameIntakeTest() {
        // A handler of our own in place of the confirmation handler: records what is dispatched.
        intake->registerHandler(QStringLiteral("A3"), [this](const QString& frame) { dispatched.append(frame); });
    }
    void deliver(const QByteArray& bytes, int sequence) {
        intake->Mestrel1_COMMDATAUSEREVENT(bytes, bytes.size(), 0x1234, sequence);
    }

    QStringList dispatched;
};

TEST_F(FrameIntakeTest, EveryDeliveryMarksItsAddressHeardARepeatToo) {
    devices::DeviceHealth health;
    devices::DeviceRecord pda7;
    pda7.deviceType = devices::DeviceTypePDA;
    pda7.deviceNumber = 7;
    pda7.networkAddress = 0x1234;
    // Ties address 0x1234 to PDA 7; a delivery is marked by its address alone, so without this
    // there would be no record to mark.
    health.learnAddresses({pda7});
    intake->setDeviceHealth(&health);
    const devices::DeviceKey device{devices::DeviceTypePDA, 7};
    struct Step {
        const char* name;
        int count;    // -1: the whole frame
        int sequence; // of the delivery
        int minutesLater;
        bool heard; // the time moves to this delivery's
    } steps[] = {
        {"a delivery", -1, 1, 0, true},
        {"the same delivery again, dropped", -1, 1, 1, true},
        {"a sequence number out of range", -1, 256, 2, false},
        {"a count beyond the bytes", 99, 2, 3, false},
        {"the next delivery", -1, 2, 4, true},
    };
    const QByteArray frame = QByteArray::fromHex("A30701");
    QDateTime expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The waits add up: the steps happen 0, 1, 3, 6 and 10 minutes after the start. No two
        // share a moment, so a mark made by the wrong step shows.
        app.clock.moment = app.clock.moment.addSecs(60 * step.minutesLater);
        intake->Mestrel1_COMMDATAUSEREVENT(frame, step.count < 0 ? int(frame.size()) : step.count, 0x1234,
                                           step.sequence);
        if (step.heard)
            expected = app.clock.moment;
        // After the two refused deliveries this is still the time of the repeat at minute 1, since
        // expected moves only with a step that is heard.
        EXPECT_EQ(health.recordOf(device).lastHeard, expected);
    }
    // A frame from an address no device holds is nobody's.
    intake->Mestrel1_COMMDATAUSEREVENT(frame, int(frame.size()), 0x4321, 3);
    EXPECT_EQ(health.records().size(), 1);
}

TEST_F(FrameIntakeTest, SequenceFilterDropsOnlyARepeatOfTheLastDelivery) {
    struct Case {
        const char* name;
        QList<int> sequences;
        int expectedDispatches;
    };
    // In 5, 6, 5 the 6 replaces the remembered 5, so all three go through. In 255, 0, 0 only the
    // last 0 equals the number before it, which leaves two. A single 0 passes because a new intake
    // remembers no number at all, not 0.
    const Case cases[] = {
        {"first delivery with 0 is processed", {0}, 1},
        {"same number twice in a row", {5, 5}, 1},
        {"5, 6, 5: only the last value is remembered", {5, 6, 5}, 3},
        {"0 after 0 after start", {0, 0}, 1},
        {"255 then 0", {255, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The remembered number would carry over from case to case, so each one starts with a new
        // intake.
        radio::FrameIntake fresh(*app.foundation);
        QStringList seen;
        fresh.registerHandler(QStringLiteral("A3"), [&](const QString& frame) { seen.append(frame); });
        const int linesBefore = int(app.console.activity.size());
        for (int i = 0; i < c.sequences.size(); ++i) {
            // Different bytes each time: the filter looks at the sequence number only.
            const QByteArray bytes = QByteArray::fromHex("A30701") + char(i);
            fresh.Mestrel1_COMMDATAUSEREVENT(bytes, int(bytes.size()), 0, c.sequences[i]);
        }
        EXPECT_EQ(seen.size(), c.expectedDispatches);
        // A dropped repeat writes no activity line either, so lines and dispatches grow by the
        // same count.
        EXPECT_EQ(app.console.activity.size() - linesBefore, c.expectedDispatches);
    }
}

TEST_F(FrameIntakeTest, WritesTheReceiveLineAndDispatchesTheHexText) {
    deliver(QByteArray::fromHex("a30701ff"), 9);
    ASSERT_EQ(app.console.activity.size(), 1);
    EXPECT_EQ(app.console.activity[0], QStringLiteral("09:05:07 接收数据: A30701FF"));
    EXPECT_EQ(dispatched, QStringList{QStringLiteral("A30701FF")});
    EXPECT_EQ(intake->lastSequenceNumber(), std::optional<quint8>(9));
}

TEST_F(FrameIntakeTest, OnlyTheFirstCountBytesAreTaken) {
    intake->Mestrel1_COMMDATAUSEREVENT(QByteArray::fromHex("A3070199"), 3, 0, 1);
    EXPECT_EQ(dispatched, QStringList{QStringLiteral("A30701")});
}

TEST_F(FrameIntakeTest, CountZeroWritesAnEmptyLineDispatchesNothingAndStoresTheNumber) {
    // A count of 0 is valid, unlike a negative one, so the delivery runs through to the end and
    // its number 4 is kept.
    intake->Mestrel1_COMMDATAUSEREVENT(QByteArray::fromHex("A3"), 0, 0, 4);
    ASSERT_EQ(app.console.activity.size(), 1);
    EXPECT_EQ(app.console.activity[0], QStringLiteral("09:05:07 接收数据: "));
    EXPECT_TRUE(dispatched.isEmpty());
    // A whole frame with the same number 4 is now dropped as a repeat, which shows that the empty
    // delivery stored it.
    deliver(QByteArray::fromHex("A30701"), 4);
    EXPECT_TRUE(dispatched.isEmpty());
}

TEST_F(FrameIntakeTest, BadEventArgumentsAreReportedAndChangeNothing) {
    // Sets the state the bad deliveries must leave alone: one activity line, one dispatch and the
    // number 7.
    deliver(QByteArray::fromHex("A30701"), 7);
    struct Case {
        const char* name;
        QByteArray bytes;
        int count;
        int sequence;
    };
    // Cut to one byte, 256 would become 0 and -1 would become 255, both valid numbers, so the
    // range has to be checked on the int. The last two cases carry a good number, 8, which must
    // not be stored when the count is refused.
    const Case cases[] = {
        {"sequence number 256", QByteArray::fromHex("A30701"), 3, 256},
        {"negative sequence number", QByteArray::fromHex("A30701"), 3, -1},
        {"count past the received bytes", QByteArray::fromHex("A30701"), 4, 8},
        {"negative count", QByteArray::fromHex("A30701"), -1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int errorsBefore = int(app.errorLog().size());
        intake->Mestrel1_COMMDATAUSEREVENT(c.bytes, c.count, 0, c.sequence);
        const QStringList errors = app.errorLog();
        ASSERT_EQ(errors.size(), errorsBefore + (errorsBefore == 0 ? 2 : 1)); // banner on the first
        EXPECT_TRUE(errors.last().contains(QStringLiteral("Error Module:frmMain.Mestrel1_COMMDATAUSEREVENT")));
        EXPECT_EQ(app.console.activity.size(), 1);
        EXPECT_EQ(dispatched.size(), 1);
        EXPECT_EQ(intake->lastSequenceNumber(), std::optional<quint8>(7));
    }
}

TEST_F(FrameIntakeTest, ConversionFromCommDispatchesByExactCommandCode) {
    QStringList uploads;
    // Takes the place of the upload handler, so the one-byte A0 frame below is only recorded and
    // not processed as an upload.
    intake->registerHandler(QStringLiteral("A0"), [&](const QString& frame) { uploads.append(frame); });
    struct Case {
        QString text;
        bool result;
        int uploads;
        int confirmations;
    };
    // The result is false only for text too short to hold a two-character code; a code without a
    // handler still gives true.
    const Case cases[] = {
        {QString(), false, 0, 0},
        {QStringLiteral("A"), false, 0, 0},
        {QStringLiteral("A0"), true, 1, 0}, // a one-byte frame goes to the upload handler
        {QStringLiteral("A30701"), true, 0, 1},
        {QStringLiteral("a0"), true, 0, 0},       // case-sensitive
        {QStringLiteral("A2070308"), true, 0, 0}, // no handler: ignored
        {QStringLiteral("04"), true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        uploads.clear();
        dispatched.clear();
        EXPECT_EQ(intake->ConversionFromCOMM(c.text), c.result);
        EXPECT_EQ(uploads.size(), c.uploads);
        EXPECT_EQ(dispatched.size(), c.confirmations);
    }
}

TEST_F(FrameIntakeTest, TextLongerThan32767CharactersIsAnOverflow) {
    // 2 + 32,765 characters make 32,767, the largest signed 16-bit number and the longest text
    // accepted. The extra character further down must stop the dispatch and not just log an error.
    const QString longest = QStringLiteral("A3") + QString(32765, u'0');
    EXPECT_TRUE(intake->ConversionFromCOMM(longest));
    EXPECT_EQ(dispatched.size(), 1);

    EXPECT_FALSE(intake->ConversionFromCOMM(longest + u'0'));
    EXPECT_EQ(dispatched.size(), 1);
    ASSERT_FALSE(app.errorLog().isEmpty());
    EXPECT_TRUE(app.errorLog().last().contains(QStringLiteral("Error Module:frmMain.ConversionFromCOMM")));
}

TEST_F(FrameIntakeTest, WaitingEventsRunBeforeTheActivityLineAndBeforeDispatch) {
    // A pump that records where it ran relative to the activity line and the dispatch.
    QStringList order;
    // Shares the folder, clock and console with the fixture; only the pump differs.
    foundation::Foundation pumped(foundation::AppFolder(app.dir.path()), app.clock, app.console,
                                  foundation::EventPump([&] { order.append(QStringLiteral("pump")); }));
    radio::FrameIntake fresh(pumped);
    fresh.registerHandler(QStringLiteral("A3"), [&](const QString&) { order.append(QStringLiteral("dispatch")); });
    const QByteArray bytes = QByteArray::fromHex("A30701");
    fresh.Mestrel1_COMMDATAUSEREVENT(bytes, 3, 0, 1);
    // The pump runs twice before the handler is called, so whatever it lets through can reach the
    // intake while this frame is still undispatched.
    EXPECT_EQ(order, (QStringList{QStringLiteral("pump"), QStringLiteral("pump"), QStringLiteral("dispatch")}));
}

TEST_F(FrameIntakeTest, ARepeatHandledWhileEventsRunIsNotFiltered) {
    // The number is stored after dispatch: a second delivery with the same number handled nested
    // inside the first goes through as well.
    bool nestedOnce = false;
    // The pump's code needs the intake, but the intake needs the foundation that holds the pump.
    // The pointer stays null until both exist, and the pump does nothing before then.
    radio::FrameIntake* target = nullptr;
    foundation::Foundation pumped(foundation::AppFolder(app.dir.path()), app.clock, app.console,
                                  foundation::EventPump([&] {
                                      if (nestedOnce || !target)
                                          return;
                                      // Set before the nested delivery, because that one runs the
                                      // pump again and would otherwise nest without end.
                                      nestedOnce = true;
                                      const QByteArray again = QByteArray::fromHex("A30702");
                                      target->Mestrel1_COMMDATAUSEREVENT(again, 3, 0, 3);
                                  }));
    radio::FrameIntake fresh(pumped);
    target = &fresh;
    int dispatches = 0;
    fresh.registerHandler(QStringLiteral("A3"), [&](const QString&) { ++dispatches; });
    fresh.Mestrel1_COMMDATAUSEREVENT(QByteArray::fromHex("A30701"), 3, 0, 3);
    // The outer delivery passes the filter before the pump runs. The nested one finds no 3 stored
    // yet, is dispatched and stores it; the outer one then goes on to its own dispatch, which
    // makes two.
    EXPECT_EQ(dispatches, 2);
}

} // namespace
