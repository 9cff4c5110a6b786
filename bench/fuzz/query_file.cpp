// Fuzz target: the query files in SQL/ as an operator may leave them, read by the query-file
// reader and by an exporter that has no database connection. Besides not crashing: the query is
// the first line up to a CR, and an exporter without a connection never claims to have written.
//
// Input: one byte choosing the table, then the bytes of its query file.
#include "FuzzSupport.h"
#include "export/ExportTables.h"
#include "export/GbkEncoder.h"
#include "export/TableExporter.h"

#include <QDir>

using namespace relvano;

namespace {

fuzzing::ScratchFolder& folder() {
    fuzzing::ScratchFolder& instance = fuzzing::scratchFolder();
    QDir().mkpath(instance.path(QStringLiteral("SQL")));
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzing::initialise();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzzing::ScratchFolder& app = folder();
    const auto tables = exports::exportTables();
    const exports::TableDescriptor& table = tables[data[0] % tables.size()];
    const QString relative = u"SQL/" + QString::fromUtf16(table.stem) + u".sql";
    app.writeFile(relative, QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1));

    const std::optional<QString> query = exports::readQueryFile(app.path(relative));
    if (!query)
        fuzzing::fail("a readable query file was not read");
    if (query->contains(u'\r'))
        fuzzing::fail("the query runs past its first line");

    exports::GbkEncoder encoder;
    exports::TableExporter exporter(*app.foundation, nullptr, table, encoder);
    if (exporter.run())
        fuzzing::fail("an exporter without a connection wrote its table");
    QFile::remove(app.path(relative));
    return 0;
}
