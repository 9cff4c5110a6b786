// Code page 936 (GBK) through glibc iconv "CP936": the one converter used for every file,
// frame and socket text, so that a byte sequence always decodes the same way.
#pragma once

#include <QByteArray>
#include <QString>

namespace relvano::foundation {

// GBK bytes of the text; a character that GBK cannot represent becomes '?' (one byte).
QByteArray toGbk(const QString& text);
// Text of GBK bytes; bytes that are not a complete character decode to U+FFFD.
QString fromGbk(const QByteArray& bytes);
// Number of GBK bytes of the text (an unrepresentable character counts as one).
qsizetype gbkLength(const QString& text);

} // namespace relvano::foundation
