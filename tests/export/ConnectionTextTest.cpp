// The connection text of the export connection and the password scrubbing of messages.
#include "export/ConnectionText.h"
#include "export/OdbcConnection.h"

#include <gtest/gtest.h>

using namespace relvano::exports;
using namespace Qt::StringLiterals;

namespace {

// A value stays plain unless its characters could end or distort its attribute; then it is wrapped
// in braces and each closing brace inside is doubled.
TEST(ConnectionTextTest, InsertsPlainValuesAndBracesThoseThatCouldEscape) {
    struct Case {
        DbSettings settings;
        const char16_t* expected;
    };
    // A semicolon, a brace or an outer space calls for braces, while an inner space, a comma, an
    // equals sign or an empty value does not. For {x} the inner closing brace becomes two and the
    // wrapping adds one at each end, giving {{x}}}. The braced database name shows that text after
    // a semicolon cannot become an attribute of its own.
    const Case cases[] = {
        {{u"srv"_s, u"db"_s, u"sa"_s, u"pw"_s}, u"Driver={SQL Server};Server=srv;Database=db;UID=sa;PWD=pw;"},
        {{u"srv"_s, u"db"_s, u"sa"_s, u""_s}, u"Driver={SQL Server};Server=srv;Database=db;UID=sa;PWD=;"},
        {{u"srv"_s, u"db"_s, u"sa"_s, u"a;b"_s}, u"Driver={SQL Server};Server=srv;Database=db;UID=sa;PWD={a;b};"},
        {{u"srv"_s, u"db"_s, u"sa"_s, u"a}b"_s}, u"Driver={SQL Server};Server=srv;Database=db;UID=sa;PWD={a}}b};"},
        {{u"srv"_s, u"db"_s, u"sa"_s, u"{x}"_s}, u"Driver={SQL Server};Server=srv;Database=db;UID=sa;PWD={{x}}};"},
        {{u"srv"_s, u"db"_s, u"sa"_s, u" pw "_s}, u"Driver={SQL Server};Server=srv;Database=db;UID=sa;PWD={ pw };"},
        {{u"srv"_s, u"db;Trusted_Connection=yes"_s, u"sa"_s, u"pw"_s},
         u"Driver={SQL Server};Server=srv;Database={db;Trusted_Connection=yes};UID=sa;PWD=pw;"},
        {{u"10.0.0.5,1433"_s, u"餐饮"_s, u"a b"_s, u"p=w"_s},
         u"Driver={SQL Server};Server=10.0.0.5,1433;Database=餐饮;UID=a b;PWD=p=w;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(connectionText(c.settings), QString::fromUtf16(c.expected));
}

TEST(ConnectionTextTest, ScrubsThePasswordInEveryForm) {
    // This password holds both a semicolon and a closing brace, so the connection text carries it
    // as {se;cr}}et}, which differs from the raw value. Scrubbing has to cover both spellings.
    const DbSettings settings{u"srv"_s, u"db"_s, u"sa"_s, u"se;cr}et"_s};
    const QString echoed = u"[Driver] bad attribute in " + connectionText(settings);
    const QString scrubbed = withoutPassword(echoed, settings);
    EXPECT_FALSE(scrubbed.contains(u"se;cr")) << scrubbed.toStdString();
    EXPECT_FALSE(scrubbed.contains(u"cr}et")) << scrubbed.toStdString();
    // The rest of the message must survive, so that it still helps to find the cause.
    EXPECT_TRUE(scrubbed.contains(u"UID=sa")) << scrubbed.toStdString();

    EXPECT_EQ(withoutPassword(u"login failed for se;cr}et"_s, settings), u"login failed for ******"_s);
    // Here the value is not the configured password: whatever follows a pwd key is masked up to
    // the semicolon. The key keeps its case, but the spaces around the equals sign go.
    EXPECT_EQ(withoutPassword(u"x pwd = hunter2;y"_s, settings), u"x pwd=******;y"_s);
    EXPECT_EQ(withoutPassword(u"nothing to hide"_s, settings), u"nothing to hide"_s);
    EXPECT_EQ(withoutPassword(u"no password set"_s, DbSettings{}), u"no password set"_s);
}

// The SQLSTATE alone does not decide: 01000 appears twice with native code 0, and only the message
// about a library that can't be opened counts as missing data access. Login, database and timeout
// errors all land in LinkRefused.
TEST(ConnectFailureTest, SortsDriverManagerAndLinkFailures) {
    const std::pair<OdbcError, ConnectFailure> cases[] = {
        {{u"01000"_s, 0, u"[unixODBC][Driver Manager]Can't open lib 'SQL Server' : file not found"_s},
         ConnectFailure::DataAccessMissing},
        {{u"IM002"_s, 0, u"[unixODBC][Driver Manager]Data source name not found"_s}, ConnectFailure::DataAccessMissing},
        {{u"IM004"_s, 0, u"environment"_s}, ConnectFailure::DataAccessMissing},
        {{u"08001"_s, 101, u"could not connect to server"_s}, ConnectFailure::LinkRefused},
        {{u"08S01"_s, 20009, u"Unable to connect: Adaptive Server is unavailable"_s}, ConnectFailure::LinkRefused},
        {{u"28000"_s, 18456, u"Login failed"_s}, ConnectFailure::LinkRefused},
        {{u"3D000"_s, 0, u"database does not exist"_s}, ConnectFailure::LinkRefused},
        {{u"HYT00"_s, 0, u"Login timeout expired"_s}, ConnectFailure::LinkRefused},
        // A driver that reports a server that is down as a general error.
        {{u"HY000"_s, 1, u"could not connect to server: Connection refused"_s}, ConnectFailure::LinkRefused},
        {{u"01000"_s, 0, u"some other warning"_s}, ConnectFailure::LinkRefused},
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(classifyConnectFailure(error), expected) << error.sqlState.toStdString();
}

} // namespace

namespace {

// A buffer as a driver leaves it: the text, its terminating zero (if any), then what an earlier
// row left.
std::vector<char16_t> written(std::u16string_view text, bool terminated, std::u16string_view leftOver) {
    // With "招牌菜", a terminator and "XYZ" the buffer has seven units, and the valid text ends at
    // index 3.
    std::vector<char16_t> buffer(text.begin(), text.end());
    if (terminated)
        buffer.push_back(u'\0');
    buffer.insert(buffer.end(), leftOver.begin(), leftOver.end());
    return buffer;
}

// The terminating zero outranks the reported length, which is used only when the buffer holds no
// zero.
TEST(WrittenTextLengthTest, ReadsToTheZeroWhenTheDriverReportsTooShort) {
    struct Case {
        const char* name;
        std::u16string_view text;
        bool terminated;
        std::u16string_view leftOver;
        qsizetype reported;
        qsizetype expected;
    };
    // Lengths count UTF-16 units. With 2 reported for "招牌菜" the zero at index 3 gives 3, and a
    // reported 0 may still hide one character. A zero at index 0 means empty text, even with "old"
    // behind it. "ABCD" without a zero yields the reported 2, not the buffer's 4.
    const Case cases[] = {
        {"right length", u"招牌菜", true, u"XYZ", 3, 3},
        // 招 is U+62DB: the driver counted one character less than it wrote.
        {"two bytes short", u"招牌菜", true, u"XYZ", 2, 3},
        {"two bytes short, one character", u"秘", true, u"", 0, 1},
        {"empty text", u"", true, u"old", 0, 0},
        // No zero within the buffer: the reported length is all that is known.
        {"no terminator", u"ABCD", false, u"", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char16_t> buffer = written(c.text, c.terminated, c.leftOver);
        // The buffer size is passed as the bound for the search; in the case without a terminator,
        // reading further would leave the vector.
        EXPECT_EQ(writtenTextLength(buffer.data(), c.reported, qsizetype(buffer.size())), c.expected);
    }
}

} // namespace
