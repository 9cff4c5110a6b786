// The syntax of profile (INI) files, shared by the file reader and writer and by the in-memory
// images the exporters build: blanks, comments, section and entry lines, values and line ends.
#pragma once

#include "Blanks.h"

#include <QByteArray>
#include <QByteArrayView>

namespace relvano::foundation {

// Whether every byte is below 0x80; true for empty bytes.
bool isAsciiOnly(QByteArrayView bytes);
// Whether the bytes hold a CR or LF: a name or value that would make more lines of the file.
bool holdsLineBreak(QByteArrayView bytes);

enum class ProfileLineKind { Other, Section, Entry };

// What a line (without its line end) holds. For a section heading, name is the section name; for an
// entry, name is the key and value its raw value, blanks trimmed (a line without '=' is a key with an
// empty value). Blank lines, ';' comments and headings without ']' are Other and leave both untouched.
ProfileLineKind classifyProfileLine(QByteArrayView content, QByteArrayView& name, QByteArrayView& value);

// A raw value as it reads back: one pair of matching quotes taken off, then cut to 254 bytes (the
// reader's buffer of 255) without the lead byte of a GBK character that would be cut in two.
QByteArrayView profileValue(QByteArrayView rawValue);

// Where a line lies in a file's bytes.
struct ProfileLine {
    qsizetype begin = 0; // first byte of the line
    qsizetype end = 0;   // end of its content, before CR LF or LF
    qsizetype next = 0;  // first byte of the following line
};

// Walks the lines of a profile file, LF or CR LF, after a UTF-8 byte order mark if there is one.
// The bytes must outlive the reader.
class ProfileLineReader {
public:
    explicit ProfileLineReader(const QByteArray& bytes);

    // The next line; false past the last one.
    bool read(ProfileLine& line);
    QByteArrayView content(const ProfileLine& line) const;
    // The bytes that end the line: "\r\n", "\n", or for the last line "\r" or nothing.
    QByteArrayView ending(const ProfileLine& line) const;

private:
    const QByteArray& m_bytes;
    qsizetype m_position = 0;
};

} // namespace relvano::foundation
