// The device views of the main window (the device tree and list) and the download console's PDA
// tree, rebuilt from the device store and handed to the Console port as a whole.
#pragma once

#include "DeviceHealth.h"
#include "DeviceViewModel.h"

#include <QList>
#include <QSet>

namespace relvano::foundation {
class Foundation;
struct Modes;
} // namespace relvano::foundation

namespace relvano::devices {

class DeviceStore;
struct DeviceRecord;
class DeviceViewPort;

class DeviceViews {
public:
    // All four must outlive the views.
    DeviceViews(foundation::Foundation& foundation, DeviceStore& store, const foundation::Modes& modes,
                DeviceViewPort& viewPort);

    // Rebuilds the device tree and list: the four group nodes, then one node and one row per
    // record in store order. A failure (the store cannot be read, a bad record, a second record
    // with the same type and number) ends the rebuild there; the console still gets what was
    // built, then the failure is reported under "frmMain.get_tvDevice" with a message box.
    void get_tvDevice();

    // Rebuilds the download console's PDA tree: one node per PDA record in store order. With the
    // database back-end, waiting events run before each record. Failures end the rebuild and are
    // reported under "frmMain.get_tvPDA" with a message box, after the console got the nodes so far.
    void get_tvPDA();

    // Appends to the PDA tree, unchecked, every PDA record that has no node yet (a PDA that registered
    // while the server runs), in store order; the other nodes keep their checks. A store that cannot
    // be read appends nothing and is not reported again (get_tvDevice reports it).
    void appendNewPdas();

    // Fills the device list's health columns from the book (null: no tracking, the columns stay
    // empty) and learns the devices' addresses into it whenever the store is read. A PDA not heard
    // for staleMinutes (0: never) is marked stale. The book must outlive the views.
    void setHealth(DeviceHealth* health, qint32 staleMinutes);
    // Hands the last device views to the console again with their health columns as they are now
    // (the stale marks by the clock); the store is not read. Nothing before the first get_tvDevice.
    void showHealth();

    // What the last get_tvDevice handed to the console.
    const DeviceViewModel& deviceViews() const { return m_deviceViews; }

    // The PDA tree's node text of a PDA number in the database back-end: three digits, zero-filled,
    // the last three of a longer number (7 gives 007, 1234 gives 234).
    static QString pdaNodeText(qint32 deviceNumber);
    // The device tree and list rebuilt from the list's rows alone, as a window attached to a
    // running server gets them: the four fixed groups, each device under the group its type names
    // (CD, RD, PDA, any other name under Others).
    static DeviceViewModel modelOfRows(const QList<DeviceRow>& rows);

private:
    PdaNode pdaNodeOf(const DeviceRecord& record) const;
    void fillHealth(DeviceRow& row, DeviceKey device) const;

    foundation::Foundation& m_foundation;
    DeviceStore& m_store;
    const foundation::Modes& m_modes;
    DeviceViewPort& m_viewPort;
    QSet<QString> m_pdaTreeKeys; // the keys of the PDA tree's nodes
    DeviceViewModel m_deviceViews;
    QList<DeviceKey> m_rowDevices; // the device of each row of m_deviceViews
    bool m_deviceViewsBuilt = false;
    DeviceHealth* m_health = nullptr;
    qint32 m_staleMinutes = 0;
};

} // namespace relvano::devices
