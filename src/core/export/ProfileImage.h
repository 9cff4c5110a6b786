// A profile file held in memory: reads and writes give the same results, byte for byte, as the
// foundation's readProfileString and writeProfileString on the file, but each costs O(1), so an
// exporter can build a whole index file and write it once.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <vector>

namespace relvano::exports {

class ProfileImage {
public:
    ProfileImage() = default;

    // The image of a file's bytes (GBK, LF or CR LF, an optional UTF-8 byte order mark).
    static ProfileImage fromBytes(const QByteArray& bytes);

    // The value of the first matching key in the first matching section (names without case),
    // unquoted and cut to 254 bytes; empty text when either is missing.
    QString value(QStringView section, QStringView key);
    // Replaces the value in place, adds the key at the end of its section, or adds the section at
    // the end, exactly as a write to the file would.
    void write(QStringView section, QStringView key, const QString& value);

    QByteArray bytes() const;
    bool isEmpty() const { return m_prefix.isEmpty() && m_blocks.size() == 1 && m_blocks.front().body.empty(); }

private:
    struct Line {
        QByteArray content;    // without the line end
        QByteArray terminator; // "\r\n", "\n", a lone "\r" or nothing at the end of the file
    };
    struct Block {
        bool hasHeading = false;
        Line heading;
        QByteArray name; // the section name as parsed from the heading
        std::vector<Line> body;
        qsizetype lastNonBlank = -1;    // index into body, -1 when the section has no non-blank line
        QHash<QString, qsizetype> keys; // folded key name -> first entry line, built on first use
        bool keysBuilt = false;
    };

    Block* findSection(const QByteArray& section);
    void buildKeys(Block& block) const;
    // The line that ends the file, if any; a new line after it needs it to end in LF first.
    Line* lastLine();

    QByteArray m_prefix; // a byte order mark, kept as it was
    std::vector<Block> m_blocks{Block()};
};

} // namespace relvano::exports
