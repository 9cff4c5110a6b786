// Reading the fields of a radio frame by their position in the frame's hex text. Positions count
// characters from 1; a field that runs past the end of a short frame reads only what is there,
// and a field wholly past the end reads as empty text, hence as the number 0.
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace relvano::radio {

// The characters of frame from position (1-based) on, at most length of them; empty when the
// position lies past the end or either argument is not positive.
QStringView frameField(QStringView frame, qsizetype position, qsizetype length);

// The field read as a hexadecimal number (HexToDec): 0 for empty or invalid text.
qint64 frameNumber(QStringView frame, qsizetype position, qsizetype length);

// Two uppercase hex digits of the low byte of value.
QString hexByte(qint64 value);

// The text without leading and trailing blanks (only the space character counts as a blank).
QStringView trimSpaces(QStringView text);

} // namespace relvano::radio
