// The device store when DeviceSave/Mode names no back-end: it holds nothing and touches no file.
#pragma once

#include "DeviceStore.h"

namespace relvano::devices {

class EmptyDeviceStore final : public DeviceStore {
public:
    bool Open_Access_DB() override { return true; }
    bool Close_Access_DB() override { return true; }
    // No device is held: every address lookup gives 0 and no address is taken.
    qint32 get_NWKADD_from_PDAID(qint16, qint16) override { return 0; }
    bool IsExist(qint32) override { return false; }
    void UpdateDeviceState(qint16, qint32, const QString&) override {}
    void UpdateDeviceLoginUser(qint16, qint16, const QString&) override {}
    void UpdateDeviceVolt(qint16, qint16, qint16) override {}
    using DeviceStore::readAll;
    DeviceReadResult readAll() override { return {}; }
    // Answers nothing: the control's result stays as it was and nothing is stored.
    RegistrationOutcome registerDevice(quint8, qint32, qint32) override { return {}; }
};

} // namespace relvano::devices
