// Registration end to end on one event loop: the radio simulator's nodes join over the
// coordinator link, the radio control raises the events, the registration handler stores the
// nodes and answers them, and the simulator sees the answers.
#include "DeviceFixture.h"
#include "RadioSim.h"
#include "radio/CoordinatorLink.h"
#include "radio/Registration.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace relvano;
using namespace relvano::testing;

namespace {

// Runs a registration through the real chain within one process: the simulator listens on a local
// TCP port, CoordinatorLink connects to it and raises events, ForwardingEvents passes them to
// RegistrationHandler, and the handler's answer travels back to the simulator. The handler also
// updates the store and the views, which the test inspects once the simulator has written its
// lines. Everything shares one event loop, so progress happens only while the test waits in
// QTest::qWaitFor. This limit applies to each wait separately, and a wait ends as soon as its
// condition holds.
constexpr int WaitMs = 10000;

// Passes the control's registration and coordinator events on to the handler, as the server does.
class ForwardingEvents : public radio::RadioEvents {
public:
    explicit ForwardingEvents(radio::RegistrationHandler& handler)
        : m_handler(handler) {}
    // The result is passed on by reference, so what the handler writes reaches the link, which
    // needs it to answer the node.
    void COMMDATAREGEVENT(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress, qint32& result) override {
        m_handler.Mestrel1_COMMDATAREGEVENT(deviceType, deviceNumber, networkAddress, result);
    }
    void COMMDATACDONLINE(quint8 channel, qint32 panId) override {
        m_handler.Mestrel1_COMMDATACDONLINE(channel, panId);
    }
    void COMMDATAUSEREVENT(const QByteArray&, qint32, qint32, qint32) override {}
    void COMMDATASENDDATANOBLOCKNOTIFY(qint32, qint32, qint32, qint32) override {}

private:
    radio::RegistrationHandler& m_handler;
};

class RegistrationSimTest : public ::testing::TestWithParam<QString> {};

} // namespace

// The two joins cover both outcomes in one run: PDA 12 takes address 0x012C, then RD 9 asks for
// the same address and gets refusal 2. The test waits for the simulator's own lines, which proves
// that the answers made the way back.
TEST_P(RegistrationSimTest, PdaRegistersThroughTheRadioAndIsStoredAndShown) {
    DeviceFixture fixture(GetParam());
    radio::RegistrationHandler handler(*fixture.app.foundation, fixture.modes, *fixture.store, *fixture.views);
    ForwardingEvents events(handler);

    QTemporaryDir out;
    radiosim::SimOptions options;
    options.outDir = out.path();
    options.channel = 15;
    options.panId = 300;
    // PDA 12 joins, then an RD at the PDA's address, which must be refused.
    options.devices = {radiosim::SimDeviceSpec{3, 12, 0x012C}, radiosim::SimDeviceSpec{1, 9, 0x012C}};
    radiosim::RadioSim sim(options);
    QStringList lines;
    // Connected before listen, so that no line is missed.
    QObject::connect(&sim, &radiosim::RadioSim::lineWritten, [&lines](const QString& line) { lines.append(line); });
    QString error;
    ASSERT_TRUE(sim.listen(&error)) << error.toStdString();
    // The port is known only once the simulator listens, and the setting must be written before
    // the link is initialised.
    writeMainSet(fixture.app, {QStringLiteral("[Radio]"), QStringLiteral("Port=tcp:127.0.0.1:%1").arg(sim.port())});

    radio::CoordinatorLink link(*fixture.app.foundation);
    // The handler is set before initialise so that it is in place for the first event.
    link.setEventHandler(&events);
    ASSERT_EQ(link.initialise(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.contains(QStringLiteral("registered PDA 12 at 0x012C: accepted")); },
                                WaitMs))
        << lines.join(u'\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Only the start of the line is compared, since more text may follow the refusal code.
            for (const QString& line : lines)
                if (line.startsWith(QStringLiteral("registered RD 9 at 0x012C: refused 2")))
                    return true;
            return false;
        },
        WaitMs))
        << lines.join(u'\n').toStdString();

    // 0x012C is 300: the simulator writes the address in hex, the store returns it as a number.
    EXPECT_EQ(fixture.store->get_NWKADD_from_PDAID(devices::DeviceTypePDA, 12), 300);
    const QList<devices::DeviceRecord> records = fixture.records();
    // A single record shows that the refused RD was not stored.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].deviceType, devices::DeviceTypePDA);
    EXPECT_EQ(records[0].deviceNumber, 12);

    const devices::DeviceViewModel& views = fixture.app.console.deviceViews;
    ASSERT_EQ(views.tree.size(), 5);
    EXPECT_EQ(views.tree[4].key, QStringLiteral("3_12"));
    EXPECT_EQ(views.tree[4].parentKey, QStringLiteral("03_PDA"));
    ASSERT_EQ(views.rows.size(), 1);
    EXPECT_EQ(views.rows[0].device, QStringLiteral("PDA12"));
    EXPECT_EQ(views.rows[0].address, QStringLiteral("012C"));

    // The time comes from the fixture's clock, not the system clock, so the text can be compared
    // in full.
    EXPECT_EQ(fixture.app.console.status[1], QStringLiteral("09:05:07    CD在线!CHANNEL:15 ,PANID:300"));
    const QStringList eventLog = fixture.app.eventLog();
    ASSERT_FALSE(eventLog.isEmpty());
    // The refusal is logged with the data of the refused RD, type 1 and number 9, not those of the
    // PDA that holds the address.
    EXPECT_TRUE(eventLog.join(u'\n').contains(QStringLiteral("网络地址冲突！  设备类型:1  设备编号:9  网络地址:300")));
    link.close();
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RegistrationSimTest, ::testing::Values(TextBackEnd, DatabaseBackEnd),
                         [](const auto& info) { return info.param.toStdString(); });
