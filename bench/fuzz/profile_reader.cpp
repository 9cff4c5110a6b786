// Fuzz target: the profile-file reader and writer over whatever a settings file may hold. Besides
// not crashing: a value read is at most 254 bytes of GBK, and an entry written is read back as
// written, whatever else the file holds.
//
// Input: one byte choosing the section and key, then the bytes of the file.
#include "FuzzSupport.h"
#include "foundation/Gbk.h"
#include "foundation/Profile.h"

#include <iterator>

using namespace relvano;

namespace {

struct Entry {
    const char16_t* section;
    const char16_t* key;
};

// Names the server asks for, in both cases and scripts.
constexpr Entry Entries[] = {
    {u"TCP", u"LocalPort"},  {u"tcp", u"LOCALHOST"}, {u"Radio", u"Port"}, {u"NotifyMode", u"Mode"},
    {u"UDP", u"RemoteHost"}, {u"DB", u"PWD"},        {u"菜品表", u"值"},  {u"INDEX", u"0001"},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzing::initialise();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzzing::ScratchFolder& app = fuzzing::scratchFolder();
    const Entry& entry = Entries[data[0] % std::size(Entries)];
    const QString section = QString::fromUtf16(entry.section);
    const QString key = QString::fromUtf16(entry.key);
    const QString path = app.path(QStringLiteral("TXT/fuzz.ini"));
    app.writeFile(QStringLiteral("TXT/fuzz.ini"),
                  QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1));

    for (const Entry& other : Entries) {
        const QString value =
            foundation::readProfileString(path, QString::fromUtf16(other.section), QString::fromUtf16(other.key));
        if (foundation::toGbk(value).size() > 254)
            fuzzing::fail("a value longer than the reader's buffer");
    }

    const QString written = u"v" + QString::number(size) + u"值";
    if (!foundation::writeProfileString(path, section, key, written))
        fuzzing::fail("the profile writer refused a writable file");
    if (foundation::readProfileString(path, section, key) != written)
        fuzzing::fail("an entry written does not read back");
    return 0;
}
