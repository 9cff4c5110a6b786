// An index file held in memory while its exporter runs. An export starts every index file empty and
// adds tens of thousands of plain "key=value" entries to it: those are kept as lines in one buffer,
// so that an entry costs no allocation of its own, and a write to a key that is there already is
// merged into the earlier line when the bytes are asked for, in one pass over a key table that then
// stays in the cache. Anything else (an existing file, a line break or '=' in a key, ...) switches
// the image to a general ProfileImage of the same bytes. Either way the bytes are those that
// writeProfileString would have left, entry by entry.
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
    QByteArray bytes();
    // Sections added from now on make room for this many entries at once.
    void expectEntries(qsizetype entries);

private:
    // A line "key=value": key and value are slices of m_text; the line end is always CR LF.
    struct Line {
        quint32 keyOffset = 0;
        quint32 keyLength = 0;
        quint32 valueOffset = 0;
        quint32 valueLength = 0;
    };
    struct Section {
        QByteArray name;
        ProfileName lookupName;
        std::vector<Line> lines;
        bool merged = true; // no two lines have the same key
    };

    bool writePlain(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    Section* findSection(QByteArrayView section);
    // A later line with the key of an earlier one gives the earlier line its value and goes.
    void merge(Section& section);
    QByteArrayView slice(quint32 offset, quint32 length) const { return {m_text.constData() + offset, length}; }

    std::optional<ProfileImage> m_general; // once the file is more than plain entries
    std::vector<Section> m_sections;
    QByteArray m_text; // the entry lines, one after another
    qsizetype m_expectedEntries = 0;
};

} // namespace relvano::exports
