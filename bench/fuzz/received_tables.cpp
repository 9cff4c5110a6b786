// Fuzz target: the record of what each PDA received whole, ReceivedTables.txt, as a damaged or
// hand-edited file may hold it. Besides not crashing: what is taken is written back in a form that
// reads back as the same record without a damaged line, and the written form is stable.
//
// Input: the file's bytes.
#include "FuzzSupport.h"
#include "console/ReceivedTablesFile.h"

using namespace relvano;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzing::initialise();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const console::ReceivedTablesRead read = console::parseReceivedTables(bytes);
    const QByteArray written = console::formatReceivedTables(read.tables);
    const console::ReceivedTablesRead again = console::parseReceivedTables(written);
    if (again.damagedLines != 0)
        fuzzing::fail("a written record has damaged lines");
    if (again.tables != read.tables)
        fuzzing::fail("a written record reads back as another one");
    if (console::formatReceivedTables(again.tables) != written)
        fuzzing::fail("the written form is not stable");
    return 0;
}
