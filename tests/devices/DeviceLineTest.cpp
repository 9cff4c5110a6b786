// The 42-character line of the text table: what registration writes and what readers take.
#include "devices/DeviceLine.h"
#include "devices/DeviceErrors.h"

#include <gtest/gtest.h>

using namespace relvano::devices;

// The arguments are type, number, address, but the line begins with the number. The widths 4, 4,
// 6, 6, 2 and 20 add up to 42; state is 1 and the login user is blank.
TEST(DeviceLine, NewPdaLineHasEveryFieldInItsColumns) {
    const QByteArray line = formatDeviceLine(3, 12, 300);
    EXPECT_EQ(line, QByteArray("12  3   PDA   300   1                     "));
    EXPECT_EQ(line.size(), DeviceLineLength);
}

// The name follows from the type: 0 gives CD, 1 gives RD, 3 gives PDA, and 255 leaves the field
// blank. Even 999 and 65535 leave the last column of their fields free, which matters because
// readers drop that column.
TEST(DeviceLine, TypeNamesAndWidestValues) {
    EXPECT_EQ(formatDeviceLine(0, 0, 0), QByteArray("0   0   CD    0     1                     "));
    EXPECT_EQ(formatDeviceLine(1, 999, 65535), QByteArray("999 1   RD    65535 1                     "));
    EXPECT_EQ(formatDeviceLine(255, 4, 500), QByteArray("4   255       500   1                     "));
}

// Takes the type names through writer and parser together; types 2 and 255, which have no name,
// must come back with an empty one and not with blanks.
TEST(DeviceLine, ReadsBackWhatIsWritten) {
    struct Case {
        quint8 type;
        qint32 number;
        qint32 address;
        const char* name;
    } cases[] = {{3, 12, 300, "PDA"}, {1, 999, 65535, "RD"}, {0, 0, 0, "CD"}, {255, 4, 500, ""}, {2, 7, 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const auto parsed = parseDeviceLine(QString::fromLatin1(formatDeviceLine(c.type, c.number, c.address)), 1);
        // std::get throws when the variant holds the failure instead, so the kind is asserted
        // first.
        ASSERT_TRUE(std::holds_alternative<DeviceRecord>(parsed));
        const DeviceRecord& record = std::get<DeviceRecord>(parsed);
        EXPECT_EQ(record.deviceType, c.type);
        EXPECT_EQ(record.deviceNumber, c.number);
        EXPECT_EQ(record.networkAddress, c.address);
        EXPECT_EQ(record.deviceName, QString::fromLatin1(c.name));
        EXPECT_EQ(record.state, 1);
        EXPECT_TRUE(record.loginUser.isEmpty());
    }
}

// The line is cut at fixed columns into 1234, "3   ", PDAXYZ, 123456 and 1X, and each field then
// loses its last character. Nothing is reported for the lost digit, so a number of four digits
// would silently be read as another device.
TEST(DeviceLine, ReadersTakeEachFieldWithoutItsLastColumn) {
    // Number 1234 fills the whole number field and address 123456 the whole address field:
    // readers see 123 and 12345. The name field's sixth column and the state's second are dropped.
    const QString line = QStringLiteral("12343   PDAXYZ1234561X") + QString(20, u' ');
    const auto parsed = parseDeviceLine(line, 1);
    ASSERT_TRUE(std::holds_alternative<DeviceRecord>(parsed));
    const DeviceRecord& record = std::get<DeviceRecord>(parsed);
    EXPECT_EQ(record.deviceNumber, 123);
    EXPECT_EQ(record.networkAddress, 12345);
    EXPECT_EQ(record.deviceName, QStringLiteral("PDAXY"));
    EXPECT_EQ(record.state, 1);
    EXPECT_EQ(record.numberField, QStringLiteral("123"));
}

// deviceNumber is the parsed 7, while numberField keeps the three columns read, trailing blanks
// included. Trimming it would lose the text as it stands in the table.
TEST(DeviceLine, NumberFieldIsKeptAsStored) {
    const auto parsed = parseDeviceLine(QString::fromLatin1(formatDeviceLine(3, 7, 10)), 1);
    ASSERT_TRUE(std::holds_alternative<DeviceRecord>(parsed));
    EXPECT_EQ(std::get<DeviceRecord>(parsed).numberField, QStringLiteral("7  "));
}

// The name has a blank in front and is padded to 20 columns behind; both must go.
TEST(DeviceLine, LoginUserIsTakenTrimmed) {
    const QString line = QStringLiteral("7   3   PDA   10    1 ") + QStringLiteral(" zhang").leftJustified(20);
    const auto parsed = parseDeviceLine(line, 1);
    ASSERT_TRUE(std::holds_alternative<DeviceRecord>(parsed));
    EXPECT_EQ(std::get<DeviceRecord>(parsed).loginUser, QStringLiteral("zhang"));
}

// Text that is not a whole number, blank fields included, is a type mismatch. A type that is a
// number but lies outside 0 to 255 is an overflow, so -1 and 300 fail differently from x.
TEST(DeviceLine, BadNumberFieldsFail) {
    struct Case {
        const char* line;
        qint32 number;
    } cases[] = {
        {"", ErrorTypeMismatch},                       // an empty line
        {"    3   PDA   300   1 ", ErrorTypeMismatch}, // empty number
        {"ab  3   PDA   300   1 ", ErrorTypeMismatch}, // not decimal
        {"12  x   PDA   300   1 ", ErrorTypeMismatch}, // type not decimal
        {"12  3   PDA   3a0   1 ", ErrorTypeMismatch}, // address not decimal
        {"12  3   PDA         1 ", ErrorTypeMismatch}, // no address
        {"12  300 PDA   300   1 ", ErrorOverflow},     // type above 255
        {"12  -1  PDA   300   1 ", ErrorOverflow},     // negative type
        {"1 2 3   PDA   300   1 ", ErrorTypeMismatch}, // a blank inside the number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto key = parseDeviceLineKey(QString::fromLatin1(c.line), 4);
        ASSERT_TRUE(std::holds_alternative<DeviceFailure>(key));
        EXPECT_EQ(std::get<DeviceFailure>(key).first, c.number);
        EXPECT_TRUE(std::get<DeviceFailure>(key).second.contains(QStringLiteral("line 4")));
    }
}

// The line ends after 16 characters, inside the address field that begins after 14, so the address
// is still read as 10. The state column lies beyond the end and is empty, which fails the whole
// record but not the key.
TEST(DeviceLine, LookupFieldsIgnoreAMissingState) {
    // A lookup reads number, type and address only; the whole record also needs the state.
    const QString line = QStringLiteral("7   3   PDA   10");
    EXPECT_TRUE(std::holds_alternative<DeviceLineKey>(parseDeviceLineKey(line, 1)));
    EXPECT_TRUE(std::holds_alternative<DeviceFailure>(parseDeviceLine(line, 1)));
}
