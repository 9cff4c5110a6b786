/*
 * Asks the delivery handler for a PDA's reply file and compares the frame that reaches the fake
 * radio control byte for byte. A request reads the file named after the PDA number in the TXT
 * folder, builds an A2 frame from it and sends it to the network address held in the store. File
 * problems show up in the event or error log while a shortened frame still goes out. The last test
 * comes in through the frame intake instead, with a confirmation that must cause no answer.
 */
#include "DataPathFixture.h"

using namespace relvano;
using namespace relvano::testing;

namespace {

class DeliveryHandlerTest : public DataPathTest {
protected:
    QString sentHex(int index = 0) const { return foundation::bytesToHex(control.frames.at(index).bytes); }
};

TEST_F(DeliveryHandlerTest, ReplyFrameIsExactToTheByte) {
    store.addPda(7, 0x2345);
    app.writeFile(QStringLiteral("TXT/R007.TXT"), "OK");
    delivery->CD_PDA_TXT_REQ(7, 3);
    ASSERT_EQ(control.frames.size(), 1);
    // A2, PDA 07, serial 03, name length 08, the eight bytes of R007.TXT, content length 0002 with
    // the high byte first, then "OK": 4 + 8 + 2 + 2 = 16 bytes.
    EXPECT_EQ(sentHex(), QStringLiteral("A2070308523030372E5458540002") + QStringLiteral("4F4B"));
    EXPECT_EQ(control.frames[0].networkAddress, 0x2345);
    EXPECT_EQ(control.frames[0].count, 16);
    EXPECT_EQ(control.frames[0].sendMode, 1);
}

TEST_F(DeliveryHandlerTest, ReplyFilesOfEverySizeClass) {
    const QString header = QStringLiteral("A2070308523030372E545854"); // up to and including the name
    QByteArray full(20000, '\0');
    // Steps of 7 run through all 256 byte values before they repeat, so zero bytes and bytes above
    // 7F are covered as well.
    for (int i = 0; i < full.size(); ++i)
        full[i] = char(i * 7 + 1);
    struct Case {
        const char* name;
        std::optional<QByteArray> file; // none: no file at all
        QString expectedTail;
        bool eventLine;
        bool errorLine;
    };
    // 20,000 is 4E20 in the length field and the largest content sent; with one byte more, both
    // the length and the content are left out.
    const Case cases[] = {
        {"empty file: length 0 and one zero byte", QByteArray(), QStringLiteral("000000"), false, false},
        {"20,000 bytes: sent whole", full, QStringLiteral("4E20") + foundation::bytesToHex(full), false, false},
        {"20,001 bytes: too long, frame ends after the name", full + 'x', QString(), true, false},
        {"missing file: reported, frame ends after the name", std::nullopt, QString(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control.frames.clear();
        // Without this the missing-file case would find the 20,001 bytes of the case before it.
        QFile::remove(app.path(QStringLiteral("TXT/R007.TXT")));
        if (c.file)
            app.writeFile(QStringLiteral("TXT/R007.TXT"), *c.file);
        // The logs grow from case to case, so only growth during this request counts.
        const int eventsBefore = int(app.eventLog().size());
        const int errorsBefore = int(app.errorLog().size());

        delivery->CD_PDA_TXT_REQ(7, 3);

        ASSERT_EQ(control.frames.size(), 1);
        EXPECT_EQ(sentHex(), header + c.expectedTail);
        EXPECT_EQ(app.eventLog().size() > eventsBefore, c.eventLine);
        EXPECT_EQ(app.errorLog().size() > errorsBefore, c.errorLine);
        if (c.eventLine) {
            EXPECT_TRUE(app.eventLog().last().endsWith(app.path(QStringLiteral("TXT/R007.TXT")) +
                                                       QStringLiteral("文件长度太长，长度为:20001")))
                << app.eventLog().last().toStdString();
        }
        if (c.errorLine) {
            EXPECT_TRUE(app.errorLog().last().contains(QStringLiteral("Error Module:mdl_PDA.ReadFile")));
        }
    }
}

TEST_F(DeliveryHandlerTest, PdaNumbersBeyondOneByteAndPdasNotInTheStore) {
    struct Case {
        qint16 pda;
        qint16 serial;
        QString fileName;
        QString expectedHead;
    };
    // The frame carries only the low byte of each number, while the file name keeps the whole PDA
    // number, padded to three digits: 1234 is 04D2 and gives D2 with R1234.TXT, and serial 300 is
    // 012C and gives 2C.
    const Case cases[] = {
        {1234, 0, QStringLiteral("R1234.TXT"), QStringLiteral("A2D20009") + foundation::bytesToHex("R1234.TXT")},
        {1, 300, QStringLiteral("R001.TXT"), QStringLiteral("A2012C08") + foundation::bytesToHex("R001.TXT")},
        {255, 255, QStringLiteral("R255.TXT"), QStringLiteral("A2FFFF08") + foundation::bytesToHex("R255.TXT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        control.frames.clear();
        app.writeFile(QStringLiteral("TXT/") + c.fileName, "A");
        delivery->CD_PDA_TXT_REQ(c.pda, c.serial);
        ASSERT_EQ(control.frames.size(), 1);
        EXPECT_EQ(sentHex(), c.expectedHead + QStringLiteral("000141"));
        EXPECT_EQ(control.frames[0].networkAddress, 0); // the store does not hold it
    }
}

TEST_F(DeliveryHandlerTest, ConfirmationChangesNothingBeyondTheReceiveLine) {
    const QByteArray confirmation = QByteArray::fromHex("A30703");
    intake->Mestrel1_COMMDATAUSEREVENT(confirmation, 3, 0, 1);
    EXPECT_EQ(app.console.activity, QStringList{QStringLiteral("09:05:07 接收数据: A30703")});
    EXPECT_TRUE(control.frames.isEmpty());
    EXPECT_TRUE(app.console.statusHistory.isEmpty());
    EXPECT_TRUE(app.eventLog().isEmpty());
    EXPECT_TRUE(app.errorLog().isEmpty());
    // A short or long confirmation alike.
    intake->ConversionFromCOMM(QStringLiteral("A3"));
    intake->ConversionFromCOMM(QStringLiteral("A30703FFFFFF"));
    EXPECT_TRUE(control.frames.isEmpty());
    EXPECT_TRUE(app.errorLog().isEmpty());
}

} // namespace
