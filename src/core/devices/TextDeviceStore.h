// The text back-end of the device store: the table TXT/设备表.TXT, one 42-character line per
// device, only ever appended to. Each operation opens the file, reads or appends, and closes it.
#pragma once

#include "DeviceStore.h"

#include <QStringList>
#include <variant>

namespace relvano::devices {

// Reads the whole text table at tablePath: the records in file order; a missing or unreadable
// file or a bad line ends the reading with a failure. Touches nothing.
DeviceReadResult readDeviceTable(const QString& tablePath);

class TextDeviceStore final : public DeviceStore {
public:
    // tablePath: the text table's full path; the file need not exist yet.
    TextDeviceStore(foundation::Foundation& foundation, QString tablePath);

    // The text table has no connection: both succeed without doing anything.
    bool Open_Access_DB() override { return true; }
    bool Close_Access_DB() override { return true; }

    // The first line with the type and number gives the address; 0 when none does, or when the
    // table is missing or a line before the match has a bad number field (reported, mode 0).
    qint32 get_NWKADD_from_PDAID(qint16 deviceType, qint16 deviceNumber) override;
    // Whether any line, of any type, holds the address; true when the table cannot be read.
    bool IsExist(qint32 networkAddress) override;
    // The state, login user and voltage of a device in the text table never change.
    void UpdateDeviceState(qint16, qint32, const QString&) override {}
    void UpdateDeviceLoginUser(qint16, qint16, const QString&) override {}
    void UpdateDeviceVolt(qint16, qint16, qint16) override {}

    using DeviceStore::readAll;
    // The lines in file order; a missing table or a bad line ends the reading with a failure.
    DeviceReadResult readAll() override;

    // Refuses a number outside 0..999 or an address outside 0..65535 (number in use), the
    // same type and number at another address (number in use) and an address that another
    // device of any type holds (address in use); appends the line of a new device. The table is
    // created empty when it is missing.
    RegistrationOutcome registerDevice(quint8 deviceType, qint32 deviceNumber, qint32 networkAddress) override;

private:
    [[nodiscard]] std::optional<DeviceFailure> createIfMissing() const;
    [[nodiscard]] std::optional<DeviceFailure> appendLine(const QByteArray& line, bool startNewLine) const;

    foundation::Foundation& m_foundation;
    QString m_tablePath;
};

} // namespace relvano::devices
