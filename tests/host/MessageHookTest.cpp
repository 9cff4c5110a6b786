// The window hook: WindowProc's handling of each message, and Hook over a real window socket.
#include "host/MessageHook.h"
#include "HostTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace relvano::host;
using relvano::testing::RecordingHandler;
using relvano::testing::TempAppFolder;

namespace {

// Member order matters: the hook is built from the window, the reporter and the handler, so it
// comes after them and is destroyed before them.
struct HookFixture {
    TempAppFolder app;
    RecordingHandler handler;
    WindowMessages window{app.dir.path()};
    MessageHook hook{window, app.foundation->reporter, handler};
    QList<WindowMessage> passedOn;

    HookFixture() {
        // Stands for the window's earlier procedure. Its result 77 tells a message that was passed
        // on from one that ended in WindowProc with 0.
        hook.setPreviousProcedure([this](qint32, quint32 message, quint32 wParam, qint32 lParam) {
            passedOn.append({message, wParam, quint32(lParam)});
            return 77;
        });
    }
};

struct WindowProcCase {
    quint32 message;
    qint32 lParam;
    QList<RecordingHandler::Delivery> deliveries;
    int closes;
    bool passedOn;
    qint32 result;
    int errorLines;
};

} // namespace

TEST(MessageHookTest, WindowProcHandlesEachMessageAsTheHostLinkSays) {
    // For message 1280 lParam is the PDA number and must fit 16 signed bits: -32768 and 32767 are
    // delivered, while 32768 gives an error line, result 0 and no passing on. The values 998 and
    // 999 are passed on without a delivery. Message 16 closes the server and ends there; other
    // messages are only passed on.
    const WindowProcCase cases[] = {
        {1280, 7, {{7, 0}}, 0, true, 77, 0},
        {1280, 998, {}, 0, true, 77, 0},
        {1280, 999, {}, 0, true, 77, 0},
        {1280, 0, {{0, 0}}, 0, true, 77, 0},
        {1280, 32767, {{32767, 0}}, 0, true, 77, 0},
        {1280, -5, {{-5, 0}}, 0, true, 77, 0},
        {1280, -32768, {{-32768, 0}}, 0, true, 77, 0},
        {1280, 32768, {}, 0, false, 0, 1},
        {1280, 40000, {}, 0, false, 0, 1},
        {1280, -40000, {}, 0, false, 0, 1},
        {16, 0, {}, 1, false, 0, 0},
        {15, 7, {}, 0, true, 77, 0},
        {1281, 7, {}, 0, true, 77, 0},
    };
    for (const WindowProcCase& c : cases) {
        HookFixture fixture;
        const qint32 result = fixture.hook.WindowProc(42, c.message, 3, c.lParam);
        SCOPED_TRACE(testing::Message() << "message " << c.message << " lParam " << c.lParam);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fixture.handler.deliveries, c.deliveries);
        EXPECT_EQ(fixture.handler.closes, c.closes);
        EXPECT_EQ(fixture.passedOn.size(), c.passedOn ? 1 : 0);
        if (c.passedOn && !fixture.passedOn.isEmpty()) {
            // wParam 3 and lParam must reach the earlier procedure unchanged, negative values
            // included.
            EXPECT_EQ(fixture.passedOn[0], (WindowMessage{c.message, 3, quint32(c.lParam)}));
        }
        const QStringList errors = fixture.app.errorLog();
        EXPECT_EQ(errors.filter(u"Error Module:mdl_Message.WindowProc     "_qs).size(), c.errorLines);
        // WindowProc reports in the error log only: never a message box.
        EXPECT_TRUE(fixture.app.console.messages.isEmpty());
    }
}

TEST(MessageHookTest, HookedWindowSeesMessagesPostedToItsSocket) {
    HookFixture fixture;
    ASSERT_TRUE(fixture.hook.Hook(500));
    // 40000 is out of range and is logged; the messages after it must still be handled.
    ASSERT_TRUE(postWindowMessage(fixture.app.dir.path(), 500, {1280, 0, 40000}));
    ASSERT_TRUE(postWindowMessage(fixture.app.dir.path(), 500, {1280, 0, 0xFFFFFFFB})); // -5
    ASSERT_TRUE(postWindowMessage(fixture.app.dir.path(), 500, {16, 0, 0}));
    // The close message was posted last, so once it is counted the two before it have been dealt
    // with.
    ASSERT_TRUE(relvano::testing::waitFor([&] { return fixture.handler.closes == 1; }));
    EXPECT_EQ(fixture.handler.deliveries, (QList<RecordingHandler::Delivery>{{-5, 0}}));
    EXPECT_EQ(fixture.app.errorLog().filter(u"mdl_Message.WindowProc"_qs).size(), 1);

    fixture.hook.UnHook();
    EXPECT_FALSE(postWindowMessage(fixture.app.dir.path(), 500, {1280, 0, 1}));
}

TEST(MessageHookTest, FailedHookIsReportedWithABox) {
    HookFixture fixture;
    // A plain file with the name of the socket folder keeps the folder from being created, which
    // makes Hook fail.
    QFile blocker(fixture.app.path(u"run"_qs));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(fixture.hook.Hook(500));
    // Unlike WindowProc, Hook reports its failure both in a box and in the error log.
    ASSERT_EQ(fixture.app.console.messages.size(), 1);
    EXPECT_EQ(fixture.app.console.messages[0].title, u"Prompt "_qs);
    EXPECT_TRUE(fixture.app.console.messages[0].text.startsWith(u"Error Module:mdl_Message.Hook\n\r"_qs));
    EXPECT_EQ(fixture.app.errorLog().filter(u"Error Module:mdl_Message.Hook     "_qs).size(), 1);
}
