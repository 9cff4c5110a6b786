// An index file held in memory while its exporter runs. An export starts every index file empty and
// adds tens of thousands of plain "key=value" entries to it: those are kept as lines in one buffer
// per file with an open-addressing table of their key names, so that an entry costs no allocation
// of its own. Anything else (an existing file, a line break or '=' in a key, ...) switches the image
// to a general ProfileImage of the same bytes. Either way the bytes are those that writeProfileString
// would have left, entry by entry.
#pragma once

#include "ProfileImage.h"
#include "ProfileKeyTable.h"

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
        quint32 offset = 0;    // of "key=value" in m_text
        quint32 length = 0;    // without the line end, which is always CR LF
        quint32 keyLength = 0; // the key as first written; a replaced value keeps it
    };
    struct Section {
        QByteArray name;
        ProfileName lookupName;
        std::vector<Line> lines;
        ProfileKeyTable keys; // key names to lines
    };

    bool writePlain(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    Section* findSection(QByteArrayView section);
    // Grows m_text by the line "key=value" and returns where it starts.
    quint32 appendLine(QByteArrayView key, QByteArrayView value);

    std::optional<ProfileImage> m_general; // once the file is more than plain entries
    std::vector<Section> m_sections;
    QByteArray m_text; // the entry lines, one after another
    qsizetype m_expectedEntries = 0;
};

} // namespace relvano::exports
