/*
 * Builds the device tree, the device list and the PDA tree from the store's records and hands them
 * to the view port. get_tvDevice reads the store and keeps the model with a parallel list of
 * device keys; showHealth later refreshes only the health columns of that kept model. get_tvPDA
 * rebuilds the PDA tree and remembers its keys, which appendNewPdas uses to add only new nodes.
 * Both rebuilds show what was read before a failure and report the failure afterwards.
 */
#include "DeviceViews.h"

#include "DeviceErrors.h"
#include "DeviceStore.h"
#include "DeviceViewPort.h"
#include "foundation/Foundation.h"
#include "foundation/Settings.h"

#include <QSet>
#include <optional>

namespace relvano::devices {

namespace {

constexpr char16_t DeviceViewsModule[] = u"frmMain.get_tvDevice";
constexpr char16_t PdaTreeModule[] = u"frmMain.get_tvPDA";
constexpr int PdaImage = 4;

struct Group {
    const char16_t* key;
    const char16_t* text;
    int image;
};

// The four fixed top-level nodes, in their order: CD, RD, PDA, Others.
constexpr Group Groups[] = {
    {u"00_CD", u"CD", 2},
    {u"01_RD", u"RD", 3},
    {u"03_PDA", u"PDA", 4},
    {u"FF_Other", u"Others", 5},
};

// The cases index into Groups, so reordering that table would put devices under the wrong node.
const Group& groupOf(quint8 deviceType) {
    switch (deviceType) {
    case DeviceTypeCD:
        return Groups[0];
    case DeviceTypeRD:
        return Groups[1];
    case DeviceTypePDA:
        return Groups[2];
    default:
        return Groups[3];
    }
}

// A model holding only the four group nodes, the start of every device tree.
DeviceViewModel modelOfGroups() {
    DeviceViewModel model;
    for (const Group& group : Groups)
        model.tree.append(
            TreeNode{QString::fromUtf16(group.key), QString(), QString::fromUtf16(group.text), group.image});
    return model;
}

DeviceFailure duplicateKey(const QString& key) {
    return {ErrorKeyNotUnique, QStringLiteral("Key is not unique in collection (%1)").arg(key)};
}

// The address as the list shows it: four uppercase hex digits, more when the value needs them.
QString addressText(qint32 address) {
    // The cast to quint32 keeps a minus sign out of the text: 26 gives "001A", 70000 gives "11170"
    // and -1 gives "FFFFFFFF".
    return QString::number(quint32(address), 16).toUpper().rightJustified(4, u'0');
}

} // namespace

DeviceViews::DeviceViews(foundation::Foundation& foundation, DeviceStore& store, const foundation::Modes& modes,
                         DeviceViewPort& viewPort)
    : m_foundation(foundation)
    , m_store(store)
    , m_modes(modes)
    , m_viewPort(viewPort) {}

// Only the pointer is kept, so the book must outlive its use by get_tvDevice and showHealth. A
// null pointer leaves the health columns of newly built rows empty.
void DeviceViews::setHealth(DeviceHealth* health, qint32 staleMinutes) {
    m_health = health;
    m_staleMinutes = staleMinutes;
}

void DeviceViews::fillHealth(DeviceRow& row, DeviceKey device) const {
    if (!m_health)
        return;
    // A device missing from the book yields an empty record, so its counts show as "0" and not as
    // blanks.
    const HealthRecord record = m_health->recordOf(device);
    row.uploads = QString::number(record.uploads);
    row.replies = QString::number(record.replies);
    // showHealth passes rows that were filled before, so an earlier stale mark has to be cleared
    // before it is decided again.
    row.stale = false;
    row.quietMinutes = 0;
    if (!record.lastHeard.isValid()) {
        row.lastHeard.clear();
        return;
    }
    row.lastHeard = record.lastHeard.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A clock set back leaves the device fresh rather than quiet for a negative time.
    const qint64 quietMinutes = qMax<qint64>(0, record.lastHeard.msecsTo(m_foundation.clock.now()) / 60000);
    // The limit itself counts as stale: with 30 set, 29 whole minutes are fresh and 30 are stale.
    // A limit of 0 turns the mark off, and types other than PDA do not get it.
    if (device.deviceType == DeviceTypePDA && m_staleMinutes > 0 && quietMinutes >= m_staleMinutes) {
        row.stale = true;
        row.quietMinutes = quietMinutes;
    }
}

void DeviceViews::showHealth() {
    // Before the first get_tvDevice there is no list to refresh (start-up stopped before step 6).
    if (!m_deviceViewsBuilt)
        return;
    // Row and key belong together by index, as get_tvDevice appends to both lists in the same
    // step. The store is not read again, so new devices appear only after the next get_tvDevice.
    for (qsizetype index = 0; index < m_deviceViews.rows.size() && index < m_rowDevices.size(); ++index)
        fillHealth(m_deviceViews.rows[index], m_rowDevices[index]);
    m_viewPort.showDeviceViews(m_deviceViews);
}

void DeviceViews::get_tvDevice() {
    DeviceViewModel model = modelOfGroups();
    // Starts with the group keys, so a device key is checked against all nodes of the tree.
    QSet<QString> nodeKeys;
    for (const TreeNode& node : model.tree)
        nodeKeys.insert(node.key);

    const DeviceReadResult read = m_store.readAll();
    // Frames are counted by address from here on: a device whose address changed keeps its
    // history under its type and number.
    if (m_health)
        m_health->learnAddresses(read.records);
    QList<DeviceKey> rowDevices;
    std::optional<DeviceFailure> failure;
    for (const DeviceRecord& record : read.records) {
        const Group& group = groupOf(record.deviceType);
        const QString key = QString::number(record.deviceType) + u'_' + QString::number(record.deviceNumber);
        // A second record with the same type and number ends the list here; the rows before it are
        // still shown. The addresses were already learned from all records read, including those
        // after this point.
        if (nodeKeys.contains(key)) {
            failure = duplicateKey(key);
            break;
        }
        nodeKeys.insert(key);
        const QString text = record.deviceName + QString::number(record.deviceNumber);
        model.tree.append(TreeNode{key, QString::fromUtf16(group.key), text, group.image});
        DeviceRow row;
        row.key = key;
        row.image = group.image;
        row.device = text;
        row.deviceType = record.deviceName;
        row.deviceNumber = QString::number(record.deviceNumber);
        row.address = addressText(record.networkAddress);
        row.state = QString::number(record.state);
        row.loginUser = record.loginUser;
        model.rows.append(row);
        rowDevices.append(DeviceKey{record.deviceType, record.deviceNumber});
        fillHealth(model.rows.last(), rowDevices.last());
    }
    // A duplicate key takes precedence over a read failure, so at most one error is reported per
    // call.
    if (!failure)
        failure = read.failure;

    // The model and its keys are stored together before the view is called, so a showHealth from
    // then on finds matching lists.
    m_deviceViews = model;
    m_rowDevices = rowDevices;
    m_deviceViewsBuilt = true;
    m_viewPort.showDeviceViews(m_deviceViews);
    if (failure)
        m_foundation.reporter.ReportError(DeviceViewsModule, failure->first, failure->second,
                                          foundation::ReportBoxAndLog);
}

// Builds the tree from finished rows without the store. The rows are copied, so their health
// columns carry over unchanged; only key and image are set anew.
DeviceViewModel DeviceViews::modelOfRows(const QList<DeviceRow>& rows) {
    DeviceViewModel model = modelOfGroups();
    for (DeviceRow row : rows) {
        // Others is the fallback for a type text that matches no group, including an empty one.
        const Group* group = &Groups[3];
        for (const Group& named : Groups) {
            if (row.deviceType == QStringView(named.text))
                group = &named;
        }
        // These keys use the type's text, as in "PDA_12", whereas get_tvDevice uses the type's
        // code, as in "3_12". Keys from the two models cannot be compared.
        row.key = row.deviceType + u'_' + row.deviceNumber;
        row.image = group->image;
        model.tree.append(TreeNode{row.key, QString::fromUtf16(group->key), row.device, group->image});
        model.rows.append(row);
    }
    return model;
}

QString DeviceViews::pdaNodeText(qint32 deviceNumber) {
    // Widened to 64 bits before negating, because the smallest qint32 has no positive counterpart
    // in 32 bits.
    const qint64 magnitude = deviceNumber < 0 ? -qint64(deviceNumber) : qint64(deviceNumber);
    // Pads to three digits and then keeps the last three: 7 gives "007", -12 gives "012" and 1234
    // gives "234". Numbers that share their last three digits therefore get the same text.
    return QString::number(magnitude).rightJustified(3, u'0').right(3);
}

PdaNode DeviceViews::pdaNodeOf(const DeviceRecord& record) const {
    // The text table shows the number as stored, blanks included ("7  "); the database back-end
    // shows three digits.
    const QString text = m_modes.storeInText() ? record.numberField : pdaNodeText(record.deviceNumber);
    return PdaNode{u"3_" + text, text};
}

void DeviceViews::get_tvPDA() {
    QList<PdaNode> nodes;
    DeviceReadResult read;
    if (m_modes.storeInDatabase()) {
        const foundation::EventPump& pump = m_foundation.pump;
        // Waiting events run between records here. Nodes and keys are collected in locals, so an
        // event handler that looks at m_pdaTreeKeys during the reading still sees the previous
        // tree's keys.
        read = m_store.readAll([&pump] { pump.processEvents(); });
    } else {
        read = m_store.readAll();
    }

    std::optional<DeviceFailure> failure;
    QSet<QString> keys;
    for (const DeviceRecord& record : std::as_const(read.records)) {
        if (record.deviceType != DeviceTypePDA)
            continue;
        const PdaNode node = pdaNodeOf(record);
        // The key comes from the displayed text, so with the database back-end 7 and 1007 collide
        // as "3_007" and end the tree here.
        if (keys.contains(node.key)) {
            failure = duplicateKey(node.key);
            break;
        }
        keys.insert(node.key);
        nodes.append(node);
    }
    if (!failure)
        failure = read.failure;

    // Replaced as a whole with the keys of the nodes shown below, so that appendNewPdas compares
    // against the current tree.
    m_pdaTreeKeys = keys;
    m_viewPort.showPdaTree(nodes);
    if (failure)
        m_foundation.reporter.ReportError(PdaTreeModule, failure->first, failure->second, foundation::ReportBoxAndLog);
}

void DeviceViews::appendNewPdas() {
    const DeviceReadResult read = m_store.readAll();
    for (const DeviceRecord& record : read.records) {
        if (record.deviceType != DeviceTypePDA)
            continue;
        const PdaNode node = pdaNodeOf(record);
        // Known keys are passed over without a report, unlike in get_tvPDA. That covers nodes
        // already in the tree and a repeated key within this reading, as each new key is inserted
        // at once.
        if (m_pdaTreeKeys.contains(node.key))
            continue;
        m_pdaTreeKeys.insert(node.key);
        m_viewPort.appendPdaNode(node);
    }
}

} // namespace relvano::devices
