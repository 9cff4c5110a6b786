#include "foundation/Settings.h"

#include "support/TempAppFolder.h"

#include <gtest/gtest.h>

using namespace relvano::foundation;

TEST(SettingsTest, MissingMainSetIsCreatedAndEveryModeReadsEmpty) {
    relvano::testing::TempAppFolder app;
    const Modes modes = Modes::read(app.foundation->profile);
    EXPECT_EQ(app.readFile(QStringLiteral("MainSet.ini")), QByteArray("[NotifyMode]\r\nMode=\r\n"));
    EXPECT_TRUE(modes.g_NotifyMode.isEmpty());
    EXPECT_TRUE(modes.g_Protocol.isEmpty());
    EXPECT_TRUE(modes.g_DeviceSave.isEmpty());
    EXPECT_FALSE(modes.notifyByMessages() || modes.notifyBySocket() || modes.tcp() || modes.udp() ||
                 modes.storeInDatabase() || modes.storeInText());
}

TEST(SettingsTest, ModesAreComparedExactly) {
    relvano::testing::TempAppFolder app;
    app.writeFile(QStringLiteral("MainSet.ini"),
                  "[notifymode]\r\nmode=msg\r\n[Protocol]\r\nMode=\"UDP\"\r\n[DeviceSave]\r\nMode = TXT \r\n");
    const Modes modes = Modes::read(app.foundation->profile);
    EXPECT_EQ(modes.g_NotifyMode, QStringLiteral("msg"));
    EXPECT_FALSE(modes.notifyByMessages()); // lower case selects nothing
    EXPECT_TRUE(modes.udp());
    EXPECT_TRUE(modes.storeInText());
}
