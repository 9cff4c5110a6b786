// Fuzz target: the device health file DeviceHealth.txt as a damaged or hand-edited file may hold
// it. Besides not crashing: a file that is taken is written back in a form that reads back as the
// same book, and the written form is stable.
//
// Input: the file's bytes.
#include "FuzzSupport.h"
#include "devices/DeviceHealthFile.h"

using namespace relvano;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzing::initialise();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const devices::DeviceHealthReadResult read = devices::parseDeviceHealth(bytes);
    if (read.failure) {
        if (!read.records.isEmpty())
            fuzzing::fail("a damaged file gave devices");
        return 0;
    }
    const QByteArray written = devices::formatDeviceHealth(read.records);
    const devices::DeviceHealthReadResult again = devices::parseDeviceHealth(written);
    if (again.failure)
        fuzzing::fail("a written book does not read back");
    if (again.records != read.records)
        fuzzing::fail("a written book reads back as another one");
    if (devices::formatDeviceHealth(again.records) != written)
        fuzzing::fail("the written form is not stable");
    return 0;
}
