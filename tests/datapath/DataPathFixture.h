// Test doubles and a fixture for the radio data path: a device store that holds a few PDAs, a
// host notifier that records notifications, and the four parts of the data path wired together
// over a temporary application folder and a fake radio control.
#pragma once

#include "devices/DeviceStore.h"
#include "foundation/HexText.h"
#include "foundation/Settings.h"
#include "host/HostInterfaces.h"
#include "radio/DeliveryHandler.h"
#include "radio/FrameIntake.h"
#include "radio/SendPath.h"
#include "radio/UploadHandler.h"
#include "support/FakeRadioControl.h"
#include "support/TempAppFolder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace relvano::testing {

class FakeDeviceStore : public devices::DeviceStore {
public:
    struct Login {
        qint16 deviceType;
        qint16 deviceNumber;
        QString userId;
    };

    bool Open_Access_DB() override { return true; }
    bool Close_Access_DB() override { return true; }
    qint32 get_NWKADD_from_PDAID(qint16 deviceType, qint16 deviceNumber) override {
        ++lookups;
        return addresses.value(qint32(deviceType) * 100000 + deviceNumber, 0);
    }
    bool IsExist(qint32) override { return false; }
    void UpdateDeviceState(qint16, qint32, const QString&) override {}
    void UpdateDeviceLoginUser(qint16 deviceType, qint16 deviceNumber, const QString& userId) override {
        logins.append({deviceType, deviceNumber, userId});
    }
    void UpdateDeviceVolt(qint16, qint16, qint16) override {}
    devices::DeviceReadResult readAll() override { return {}; }

    void addPda(qint16 number, qint32 address) {
        addresses.insert(qint32(devices::DeviceTypePDA) * 100000 + number, address);
    }

    QHash<qint32, qint32> addresses;
    int lookups = 0;
    QList<Login> logins;
};

class FakeHostNotifier : public host::HostNotifier {
public:
    struct Notification {
        qint32 pdaNumber;
        qint16 serialNumber;
        QString fileName;
    };
    bool SendNotify(qint32 p_iPDAID, qint16 p_MSG_SN, const QString& p_strFileName) override {
        notifications.append({p_iPDAID, p_MSG_SN, p_strFileName});
        return true;
    }
    QList<Notification> notifications;
};

// The data path's parts over one temporary application folder, as the server wires them.
class DataPathTest : public ::testing::Test {
protected:
    explicit DataPathTest(QString deviceSave = QStringLiteral("TXT")) {
        modes.g_NotifyMode = QStringLiteral("SCK");
        modes.g_Protocol = QStringLiteral("UDP");
        modes.g_DeviceSave = deviceSave;
        sendPath = std::make_unique<radio::SendPath>(*app.foundation, control, store);
        intake = std::make_unique<radio::FrameIntake>(*app.foundation);
        upload = std::make_unique<radio::UploadHandler>(
            *app.foundation, modes, store, notifier, [this] { ++deviceViewRefreshes; }, *intake);
        delivery = std::make_unique<radio::DeliveryHandler>(*app.foundation, store, *sendPath, *intake);
    }

    // The hex text of an upload frame A0; contentLength overrides the length field.
    static QString uploadFrame(int pda, int serial, const QByteArray& name, const QByteArray& content,
                               int contentLength = -1) {
        const int length = contentLength < 0 ? int(content.size()) : contentLength;
        QByteArray bytes;
        bytes.append(char(0xA0)).append(char(pda)).append(char(serial)).append(char(name.size())).append(name);
        bytes.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF)).append(content);
        return foundation::bytesToHex(bytes);
    }

    TempAppFolder app;
    foundation::Modes modes;
    FakeRadioControl control;
    FakeDeviceStore store;
    FakeHostNotifier notifier;
    int deviceViewRefreshes = 0;
    std::unique_ptr<radio::SendPath> sendPath;
    std::unique_ptr<radio::FrameIntake> intake;
    std::unique_ptr<radio::UploadHandler> upload;
    std::unique_ptr<radio::DeliveryHandler> delivery;
};

} // namespace relvano::testing
