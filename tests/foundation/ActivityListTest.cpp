/*
 * Drives an activity list against a console that records its output and a pump that lets waiting
 * events run, checking when old lines are cleared and in which order re-entrant calls add theirs.
 */
#include "foundation/ActivityList.h"

#include "foundation/EventPump.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

using namespace relvano::foundation;

TEST(ActivityListTest, EmptiedWhenGrownPastThousandLines) {
    relvano::testing::RecordingConsole console;
    const EventPump pump;
    ActivityList list(console, pump);
    for (int i = 1; i <= 1001; ++i)
        list.Set_List1(QString::number(i));
    EXPECT_EQ(console.activityClears, 0); // the 1001st line is still appended
    EXPECT_EQ(console.activity.size(), 1001);
    EXPECT_EQ(list.lineCount(), 1001);

    // The limit is tested before appending: with 1001 lines present this call clears first, then
    // adds its own, so the count restarts at 1.
    list.Set_List1(QStringLiteral("1002"));
    EXPECT_EQ(console.activityClears, 1);
    EXPECT_EQ(list.lineCount(), 1);
    EXPECT_EQ(console.activity.last(), u"1002");
}

TEST(ActivityListTest, WaitingEventsRunBeforeTheLineIsAdded) {
    relvano::testing::RecordingConsole console;
    int pumped = 0;
    ActivityList* listPointer = nullptr;
    // A nested handler appends its own line while the first call lets events through.
    const EventPump pump([&] {
        if (++pumped == 1)
            listPointer->Set_List1(QStringLiteral("nested"));
    });
    ActivityList list(console, pump);
    // The pump's handler captures this pointer by reference, so it must be set before the first
    // Set_List1.
    listPointer = &list;

    list.Set_List1(QStringLiteral("outer"));
    EXPECT_EQ(pumped, 2);
    EXPECT_EQ(console.activity, QStringList({QStringLiteral("nested"), QStringLiteral("outer")}));
    EXPECT_EQ(list.lineCount(), 2);
}
