// The headless console's lines: prompts with their default answers, activity and status lines.
#include "HeadlessConsole.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using relvano::app::HeadlessConsole;
using relvano::foundation::MessageAnswer;
using relvano::foundation::MessageButtons;
using relvano::foundation::MessageIcon;
using namespace Qt::StringLiterals;

namespace {

// A stream in memory whose text can be read back.
class MemoryStream {
public:
    MemoryStream()
        : m_stream(open_memstream(&m_buffer, &m_size)) {}
    ~MemoryStream() {
        // Closing flushes and may still move the buffer, so it comes before the free;
        // open_memstream leaves the buffer to its caller to release.
        std::fclose(m_stream);
        std::free(m_buffer);
    }
    std::FILE* stream() const { return m_stream; }
    QString text() {
        // Buffer pointer and size are only up to date after a flush, so reading them without one
        // could give old or missing text.
        std::fflush(m_stream);
        return QString::fromUtf8(m_buffer, qsizetype(m_size));
    }

private:
    // Buffer and size stand before m_stream because members are initialised in declaration order:
    // declared after it, their null and zero would overwrite what open_memstream had stored.
    char* m_buffer = nullptr;
    size_t m_size = 0;
    std::FILE* m_stream;
};

TEST(HeadlessConsole, LineBreaksOfEveryKindShowAsSlashes) {
    // A pair in either order counts as one break: "\n\r\n\r" is two pairs and gives " / " twice,
    // hence the two blanks in "a /  / b".
    const std::vector<std::pair<QString, QString>> cases{
        {u"a\n\rb"_s, u"a / b"_s}, {u"a\r\nb"_s, u"a / b"_s},        {u"a\nb"_s, u"a / b"_s},
        {u"a\rb"_s, u"a / b"_s},   {u"a\n\r\n\rb"_s, u"a /  / b"_s}, {u"no break"_s, u"no break"_s},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(HeadlessConsole::flattenLines(text), shown) << text.toStdString();
}

TEST(HeadlessConsole, PromptsGoToStandardErrorAndAnswerTheirDefault) {
    MemoryStream out;
    MemoryStream err;
    HeadlessConsole console(out.stream(), err.stream());
    EXPECT_EQ(console.showMessage(u"Prompt "_s, u"Error Module:frmMain.Form_Load\n\rError Number:13"_s,
                                  MessageIcon::Information, MessageButtons::Ok),
              MessageAnswer::Ok);
    EXPECT_EQ(
        console.showMessage(u"提示"_s, u"是否要重新生成TXT数据?"_s, MessageIcon::Information, MessageButtons::YesNo),
        MessageAnswer::No);
    // The first title ends in a blank, which is kept, so its line reads "Prompt: Prompt : ". The
    // "\n\r" inside the message has become " / ", leaving one line per prompt.
    EXPECT_EQ(err.text(), u"Prompt: Prompt : Error Module:frmMain.Form_Load / Error Number:13\n"
                          u"Prompt: 提示: 是否要重新生成TXT数据?\n"_s);
    EXPECT_TRUE(out.text().isEmpty());
}

TEST(HeadlessConsole, ActivityAndPanelOneGoToStandardOutput) {
    MemoryStream out;
    MemoryStream err;
    HeadlessConsole console(out.stream(), err.stream());
    console.appendActivity(u"09:05:07 返回数据: 0405"_s);
    console.setStatusText(1, u"设备初始化成功！"_s);
    // Panels 2 and 3 must leave no line at all, while clearing panel 1 below still writes an empty
    // "status: " line.
    console.setStatusText(2, u"not shown"_s);
    console.setStatusText(3, u"not shown"_s);
    console.setStatusText(1, QString());
    // The line break inside this text must not start a second "device:" line; the expected output
    // shows it flattened to " / ".
    console.writeOut(u"device: PDA7\tPDA\t7\t0046\t1\tkim\ndevice: forged"_s);
    EXPECT_EQ(
        out.text(),
        u"activity: 09:05:07 返回数据: 0405\nstatus: 设备初始化成功！\nstatus: \ndevice: PDA7\tPDA\t7\t0046\t1\tkim / device: forged\n"_s);
    EXPECT_TRUE(err.text().isEmpty());
}

TEST(HeadlessConsole, WaitingNotificationsAreCountedOnStandardOutput) {
    MemoryStream out;
    MemoryStream err;
    HeadlessConsole console(out.stream(), err.stream());
    console.showWaitingNotifications(2);
    console.showWaitingNotifications(0);
    EXPECT_EQ(out.text(), u"journal: 2 waiting\njournal: 0 waiting\n"_s);
    EXPECT_TRUE(err.text().isEmpty());
}

} // namespace
