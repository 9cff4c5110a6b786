// Fuzz target: the device text table TXT/设备表.TXT as a hand-edited or damaged file may hold it,
// through every operation of the text back-end. Besides not crashing: a device that registration
// accepts is found afterwards at its address.
//
// Input: three bytes giving a device number (0..1023) and an address (16 bits), then the table.
#include "FuzzSupport.h"
#include "devices/TextDeviceStore.h"

using namespace relvano;

namespace {} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzing::initialise();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    fuzzing::ScratchFolder& app = fuzzing::scratchFolder();
    const qint16 number = qint16(((data[0] & 0x3) << 8) | data[1]);
    const qint32 address = qint32((data[1] << 8) | data[2]);
    const QString table = QStringLiteral("TXT/设备表.TXT");
    app.writeFile(table, QByteArray(reinterpret_cast<const char*>(data) + 3, qsizetype(size) - 3));

    devices::TextDeviceStore store(*app.foundation, app.path(table));
    (void)store.readAll();
    (void)store.get_NWKADD_from_PDAID(devices::DeviceTypePDA, number);
    (void)store.IsExist(address);
    const devices::RegistrationOutcome outcome = store.registerDevice(devices::DeviceTypePDA, number, address);
    if (outcome.answer == devices::RegistrationAnswer::Accepted && !outcome.failure) {
        if (store.get_NWKADD_from_PDAID(devices::DeviceTypePDA, number) != address)
            fuzzing::fail("an accepted device is not found at its address");
        if (!store.IsExist(address))
            fuzzing::fail("the address of an accepted device is free");
        (void)store.readAll();
    }
    return 0;
}
