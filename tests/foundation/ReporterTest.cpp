#include "foundation/Reporter.h"

#include "support/TempAppFolder.h"

#include <gtest/gtest.h>

using namespace relvano::foundation;
using namespace Qt::Literals::StringLiterals;

namespace {

// The operator takes a while: the clock moves on while the box is open, and the box sees
// what the error log held when it was shown.
class SlowOperatorConsole : public relvano::testing::RecordingConsole {
public:
    relvano::testing::FixedClock* clock = nullptr;
    std::function<QStringList()> errorLog;
    QStringList logWhileShown;

    relvano::foundation::MessageAnswer showMessage(const QString& title, const QString& text,
                                                   relvano::foundation::MessageIcon icon,
                                                   relvano::foundation::MessageButtons buttons) override {
        logWhileShown = errorLog();
        clock->moment = clock->moment.addSecs(42);
        return RecordingConsole::showMessage(title, text, icon, buttons);
    }
};

} // namespace

TEST(ReporterTest, ModeZeroShowsBoxThenLogsAtClosingTime) {
    relvano::testing::TempAppFolder app;
    SlowOperatorConsole console;
    console.clock = &app.clock;
    console.errorLog = [&app] { return app.errorLog(); };
    const Foundation foundation(AppFolder(app.dir.path()), app.clock, console, EventPump());

    foundation.reporter.ReportError(u"mdl_Function.GetFromINI", 13, u"类型不匹配", ReportBoxAndLog);

    ASSERT_EQ(console.messages.size(), 1);
    const auto& message = console.messages[0];
    EXPECT_EQ(message.title, u"Prompt ");
    EXPECT_EQ(message.text,
              u"Error Module:mdl_Function.GetFromINI\n\rError Number:13\n\rError Description:类型不匹配"_s);
    EXPECT_EQ(message.icon, relvano::foundation::MessageIcon::Information);
    EXPECT_EQ(message.buttons, relvano::foundation::MessageButtons::Ok);
    EXPECT_TRUE(console.logWhileShown.isEmpty());
    EXPECT_EQ(
        app.errorLog(),
        QStringList(
            {u"**********Error Log File*********"_s,
             u"[09:05:49]: Error Module:mdl_Function.GetFromINI      Error Number: 13      Error Description:类型不匹配"_s}));
}

TEST(ReporterTest, ModeZeroBoxShowsNegativeNumberWithoutBlank) {
    relvano::testing::TempAppFolder app;
    app.foundation->reporter.ReportError(u"m", -5, u"d", ReportBoxAndLog);
    ASSERT_EQ(app.console.messages.size(), 1);
    EXPECT_EQ(app.console.messages[0].text, u"Error Module:m\n\rError Number:-5\n\rError Description:d");
}

TEST(ReporterTest, ModeOneLogsOnlyOtherModesDoNothing) {
    relvano::testing::TempAppFolder app;
    app.foundation->reporter.ReportError(u"mdl_PDA.ReadFile", 53, u"File not found", ReportLogOnly);
    EXPECT_TRUE(app.console.messages.isEmpty());
    EXPECT_EQ(app.errorLog().size(), 2);

    for (const qint16 mode : {qint16(2), qint16(-1), qint16(32767)})
        app.foundation->reporter.ReportError(u"m", 1, u"d", mode);
    EXPECT_TRUE(app.console.messages.isEmpty());
    EXPECT_EQ(app.errorLog().size(), 2);
}
