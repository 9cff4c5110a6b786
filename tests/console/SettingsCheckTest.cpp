// The check of the settings beyond the specified ones in MainSet.ini: a value is ok exactly when
// start-up's reader of it takes it as written, not a default nor another meaning.
#include "console/SettingsCheck.h"
#include "support/PrintQString.h"
#include "support/TempAppFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

using relvano::console::SetupItems;
using relvano::testing::TempAppFolder;
using namespace Qt::StringLiterals;

namespace {

struct SettingCase {
    QString section;
    QString key;
    QString value;
    bool ok;
};

TEST(SettingsCheck, OptionalSettingsAreOkExactlyWhenStartUpTakesThemAsWritten) {
    const std::vector<SettingCase> cases{
        // At start-up: six digits at most, 0 (never stale) to 525600; anything else counts as 30.
        {u"Devices"_s, u"StaleMinutes"_s, u"45"_s, true},
        {u"Devices"_s, u"StaleMinutes"_s, u"0"_s, true},
        {u"Devices"_s, u"StaleMinutes"_s, u"525600"_s, true},
        {u"Devices"_s, u"StaleMinutes"_s, u"525601"_s, false},
        {u"Devices"_s, u"StaleMinutes"_s, u"+5"_s, false},
        {u"Devices"_s, u"StaleMinutes"_s, u"0000045"_s, false},
        {u"Devices"_s, u"StaleMinutes"_s, u"half an hour"_s, false},
        // Digits alone up to 100,000,000; anything else counts as 100,000. 0 would keep nothing.
        {u"Notify"_s, u"JournalLimit"_s, u"1000"_s, true},
        {u"Notify"_s, u"JournalLimit"_s, u"100000000"_s, true},
        {u"Notify"_s, u"JournalLimit"_s, u"100000001"_s, false},
        {u"Notify"_s, u"JournalLimit"_s, u"+5"_s, false},
        {u"Notify"_s, u"JournalLimit"_s, u"0"_s, false},
        // Every value but 0 means on: only 0 and 1 mean what they say.
        {u"Upload"_s, u"Durable"_s, u"0"_s, true},
        {u"Upload"_s, u"Durable"_s, u"1"_s, true},
        {u"Upload"_s, u"Durable"_s, u"00"_s, false},
        {u"Upload"_s, u"Durable"_s, u"+0"_s, false},
        {u"Upload"_s, u"Durable"_s, u"-0"_s, false},
        {u"Upload"_s, u"Durable"_s, u"yes"_s, false},
        // A signed whole number; 0 keeps every log.
        {u"Log"_s, u"KeepDays"_s, u"7"_s, true},
        {u"Log"_s, u"KeepDays"_s, u"+7"_s, true},
        {u"Log"_s, u"KeepDays"_s, u"0"_s, true},
        {u"Log"_s, u"KeepDays"_s, u"-5"_s, false},
        // A local time of day, hours 0 to 23 in one or two digits, minutes in two.
        {u"Schedule"_s, u"Publish"_s, u"06:30"_s, true},
        {u"Schedule"_s, u"Publish"_s, u"6:30"_s, true},
        {u"Schedule"_s, u"Publish"_s, u"00:00"_s, true},
        {u"Schedule"_s, u"Publish"_s, u"23:59"_s, true},
        {u"Schedule"_s, u"Publish"_s, u"24:00"_s, false},
        {u"Schedule"_s, u"Publish"_s, u"06:60"_s, false},
        {u"Schedule"_s, u"Publish"_s, u"6:5"_s, false},
        {u"Schedule"_s, u"Publish"_s, u"06:30:00"_s, false},
        {u"Schedule"_s, u"Publish"_s, u"0630"_s, false},
        {u"Schedule"_s, u"Publish"_s, u"６:30"_s, false},
    };
    TempAppFolder app;
    for (const SettingCase& setting : cases) {
        SCOPED_TRACE(QString(setting.key + u'=' + setting.value).toStdString());
        relvano::testing::writeMainSet(
            app, {u"[DeviceSave]"_s, u"Mode=TXT"_s, u'[' + setting.section + u']', setting.key + u'=' + setting.value});
        SetupItems items;
        relvano::console::checkMainSettings(app.path(u"MainSet.ini"_s), app.dir.path(), items);
        const QString name = u"MainSet.ini ["_s + setting.section + u"] " + setting.key;
        const auto item =
            std::find_if(items.begin(), items.end(), [&name](const auto& entry) { return entry.item == name; });
        ASSERT_NE(item, items.end());
        EXPECT_EQ(item->ok(), setting.ok) << item->line().toStdString();
        if (!setting.ok) {
            EXPECT_TRUE(item->problem.startsWith(u'"' + setting.value + u"\" is not ")) << item->line().toStdString();
        }
    }
}

} // namespace
