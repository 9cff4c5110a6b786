// The index files of the exported tables (TXT/<stem>.ini): an exporter builds its own in memory
// and writes it in one go; the linked tables look codes up in the files of earlier tables.
#pragma once

#include "IndexImage.h"
#include "ProfileImage.h"

#include <QString>

namespace relvano::foundation {
class Foundation;
}

namespace relvano::exports {

class GbkEncoder;

inline constexpr char16_t IndexSection[] = u"INDEX";
inline constexpr char16_t CodeSection[] = u"CODE";

// "\TXT\<stem>.ini", the relative path handed to the profile routines.
QString indexFileName(QStringView stem);

// An exporter's own index file. Entries are written to memory in the order the records are built;
// flush() leaves the file as entry-by-entry writes would have left it.
class IndexFile {
public:
    IndexFile(const foundation::Foundation& foundation, QStringView stem);

    // Section INDEX: index = code, then section CODE: code = index (GBK bytes).
    void writeEntries(QByteArrayView index, QByteArrayView code);
    // A hint of how many records will come, to make room at once.
    void expectEntries(qsizetype entries) { m_image.expectEntries(entries); }
    // Writes the file if entries were added. A write the file system refuses changes nothing and
    // is not reported, as for any profile write.
    void flush();

private:
    QString m_path;
    IndexImage m_image;
    bool m_changed = false;
};

// Lookups in another table's index file, section CODE, with the profile read's rules. The file is
// read once; a lookup into a missing file creates it through GetFromINI (the key with an empty value).
class IndexLookup {
public:
    IndexLookup(const foundation::Foundation& foundation, QStringView stem, GbkEncoder& encoder);

    // The index stored for the code (GBK bytes), or nothing; valid until the next lookup.
    QByteArrayView indexOf(const QString& code);
    QString fileName() const; // "<stem>.ini"

private:
    const foundation::Foundation& m_foundation;
    GbkEncoder& m_encoder;
    QString m_stem;
    QString m_path;
    ProfileSection m_codes;
    bool m_loaded = false;
    QByteArray m_key;     // the code in GBK, reused from lookup to lookup
    QByteArray m_created; // the value read while creating a missing file
};

} // namespace relvano::exports
