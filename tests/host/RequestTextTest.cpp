// The socket texts: the notification the server writes and the requests it reads.
#include "host/RequestText.h"
#include "foundation/Gbk.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace relvano::host;

namespace {

// One outcome as a short text: "5 12 O5.TXT" for a request, "fail 13" for a failure.
QString describe(const ParsedRequest& parsed) {
    // Failures are looked for first because std::get in the lines below throws when the variant
    // holds the other alternative.
    if (const auto* failure = std::get_if<HostFailure>(&parsed))
        return QStringLiteral("fail ") + QString::number(failure->number);
    const auto& request = std::get<HostRequest>(parsed);
    // The command goes in last on purpose: arg replaces markers in the text built so far, so a
    // percent sign in the command is never taken for a marker.
    return QStringLiteral("%1 %2 %3").arg(request.pdaNumber).arg(request.serialNumber).arg(request.command);
}

// Keeps successes and failures in one list, so a case also fixes their order, as in "5 1 a", "fail
// 13", "0 0 关闭" for a bad line between two good ones.
QStringList describeAll(const QString& text) {
    QStringList outcomes;
    for (const ParsedRequest& parsed : parseRequestText(text))
        outcomes.append(describe(parsed));
    return outcomes;
}

// The text ends at its first zero character, since it is handed over without a length. A case with
// a NUL inside cannot be written this way.
struct RequestCase {
    const char16_t* text;
    QStringList expected;
};

} // namespace

// The cases show three failure numbers: 13 for a field that is no plain decimal number, 6 for a
// number outside -32768 to 32767, and 9 for a missing field. Fields are converted from the left,
// so an empty text fails with 13 on its first field, while "5" passes that and fails with 9. A
// lone line break gives no outcome at all, unlike the empty text.
TEST(RequestTextTest, EachArrivalGivesTheRequestsAndFailuresOfItsText) {
    const RequestCase cases[] = {
        {u"5|12|O5.TXT", {u"5 12 O5.TXT"_qs}},
        {u"0|0|关闭", {u"0 0 关闭"_qs}},
        // The numbers are converted before the command is looked at.
        {u"x|y|关闭", {u"fail 13"_qs}},
        {u"0|y|关闭", {u"fail 13"_qs}},
        {u"5|12", {u"fail 9"_qs}},
        {u"5", {u"fail 9"_qs}},
        {u"", {u"fail 13"_qs}},
        {u"|1|a", {u"fail 13"_qs}},
        {u"70000|1|a", {u"fail 6"_qs}},
        {u"1|32768|a", {u"fail 6"_qs}},
        {u"1|-32769|a", {u"fail 6"_qs}},
        {u"99999999999999999999999999|1|a", {u"fail 6"_qs}},
        {u"-32768|32767|a", {u"-32768 32767 a"_qs}},
        {u" 5 |\t12\t|a", {u"5 12 a"_qs}},
        {u"+5|-0|a", {u"5 0 a"_qs}},
        {u"5 5|1|a", {u"fail 13"_qs}},
        {u"0x10|1|a", {u"fail 13"_qs}},
        {u"1.5|1|a", {u"fail 13"_qs}},
        {u"-|1|a", {u"fail 13"_qs}},
        {u"５|1|a", {u"fail 13"_qs}},
        // Field 3 is taken as it stands; fields beyond it are ignored.
        {u"5|12|", {u"5 12 "_qs}},
        {u"5|12| 关闭", {u"5 12  关闭"_qs}},
        {u"5|12|a|b|c", {u"5 12 a"_qs}},
        // Two requests run together in one read: only the first counts.
        {u"5|12|O5.TXT6|13|O6.TXT", {u"5 12 O5.TXT6"_qs}},
        // Line breaks separate requests; empty lines are skipped.
        {u"5|1|a\r\n6|2|b\r\n", {u"5 1 a"_qs, u"6 2 b"_qs}},
        {u"5|1|a\n\n\r\n6|2|b", {u"5 1 a"_qs, u"6 2 b"_qs}},
        {u"5|1|a\r6|2|b", {u"5 1 a"_qs, u"6 2 b"_qs}},
        {u"5|1|a\nbad\n0|0|关闭", {u"5 1 a"_qs, u"fail 13"_qs, u"0 0 关闭"_qs}},
        {u"\r\n", {}},
    };
    for (const RequestCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(describeAll(text), c.expected) << text.toStdString();
    }
}

// The two numbers play no part, as 9|9 closes too, and a fourth field is ignored. One trailing
// space makes it another command.
TEST(RequestTextTest, OnlyTheExactCloseCommandCloses) {
    EXPECT_TRUE(std::get<HostRequest>(parseRequest(u"0|0|关闭")).isClose());
    EXPECT_TRUE(std::get<HostRequest>(parseRequest(u"9|9|关闭|x")).isClose());
    EXPECT_FALSE(std::get<HostRequest>(parseRequest(u"0|0|关闭 ")).isClose());
    EXPECT_FALSE(std::get<HostRequest>(parseRequest(u"0|0|O0.TXT")).isClose());
}

TEST(RequestTextTest, FailureDescriptionsStayOneShortLine) {
    // The 504 characters of the bad field include a control character, so a description quoting
    // the field unchanged would break both checks below.
    const auto parsed = parseRequest(QString(u"bad\u0001" + QString(500, u'x') + u"|1|a"));
    const auto& failure = std::get<HostFailure>(parsed);
    EXPECT_FALSE(failure.description.contains(QChar(1)));
    EXPECT_LT(failure.description.size(), 120);
}

// The name is written without escaping. "a|b" therefore appears as two fields, and a reader that
// takes the third field alone would see just "a".
TEST(RequestTextTest, NotificationTextIsThreeFieldsWithoutLineEnd) {
    EXPECT_EQ(notificationText(5, 17, u"O5.TXT"_qs), u"5|17|O5.TXT"_qs);
    EXPECT_EQ(relvano::foundation::toGbk(notificationText(5, 17, u"O5.TXT"_qs)).size(), 11);
    EXPECT_EQ(notificationText(12, 3, u"O12.TXT"_qs), u"12|3|O12.TXT"_qs);
    EXPECT_EQ(notificationText(-1, -32768, u"a|b"_qs), u"-1|-32768|a|b"_qs);
    EXPECT_EQ(relvano::foundation::toGbk(notificationText(7, 1, u"点菜.TXT"_qs)),
              QByteArray("7|1|\xB5\xE3\xB2\xCB.TXT"));
}

// Any text at all is parsed without harm, and a notification's own numbers read back unchanged.
TEST(RequestTextTest, ArbitraryTextNeverBreaksTheParser) {
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(20240315);
    const char16_t alphabet[] = u"0123456789|-+ \t\r\nx关";
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Lengths run from 0 to 29, so the empty text is tried too. The index below stops one
        // short of the array size to leave out the terminating zero.
        const int length = random.bounded(30);
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)) - 1)]);
        const QList<ParsedRequest> parsed = parseRequestText(text);
        // Without a line break there is exactly one outcome, a request or a failure, even for an
        // empty text.
        if (!text.contains(u'\n') && !text.contains(u'\r')) {
            ASSERT_EQ(parsed.size(), 1);
        }

        // Shifts 0 to 65535 down to the full 16-bit range, -32768 to 32767, so both ends can
        // occur.
        const qint16 pda = qint16(random.bounded(65536) - 32768);
        const qint16 serial = qint16(random.bounded(65536) - 32768);
        const auto request = std::get<HostRequest>(parseRequest(notificationText(pda, serial, text.remove(u'|'))));
        ASSERT_EQ(request.pdaNumber, pda);
        ASSERT_EQ(request.serialNumber, serial);
    }
}
