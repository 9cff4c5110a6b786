// An index file held in memory while its exporter runs. An export starts every index file empty and
// adds tens of thousands of plain "key=value" entries to it: those are kept as lines in one buffer
// per file with an open-addressing table of their key names, so that an entry costs no allocation
// of its own. Anything else (an existing file, a line break or '=' in a key, ...) switches the image
// to a general ProfileImage of the same bytes. Either way the bytes are those that writeProfileString
// would have left, entry by entry.
#pragma once

#include "ProfileImage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

namespace relvano::exports {

class IndexImage {
public:
    IndexImage() = default;
    // The image of a file that is already there.
    explicit IndexImage(const QByteArray& fileBytes);

    // As writeProfileString: replaces the value in place or adds the key at the end of its section,
    // adding the section at the end of the file.
    void write(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    QByteArray bytes() const;
    // Sections added from now on make room for this many entries at once.
    void expectEntries(qsizetype entries);

private:
    struct Line {
        qsizetype offset = 0;    // of "key=value" in m_text
        qsizetype length = 0;    // without the line end, which is always CR LF
        qsizetype keyLength = 0; // the key as first written; a replaced value keeps it
    };
    struct Slot {
        size_t hash = 0;
        qsizetype line = -1; // -1: empty
        qsizetype nameOffset = 0;
        qsizetype nameLength = 0; // the name in m_names, as the lookup tables compare it
    };
    struct Section {
        QByteArray name;
        ProfileName lookupName;
        std::vector<Line> lines;
        std::vector<Slot> slots; // a power of two in size, at most half full
        qsizetype used = 0;
    };

    bool writePlain(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    Section* findSection(QByteArrayView section);
    Slot& findSlot(Section& section, const ProfileName& name);
    static void grow(Section& section, qsizetype entries);

    std::optional<ProfileImage> m_general; // once the file is more than plain entries
    std::vector<Section> m_sections;
    QByteArray m_text;            // the entry lines, one after another
    QByteArray m_names;           // the key names as compared
    qsizetype m_expectedEntries = 0;
};

} // namespace relvano::exports
