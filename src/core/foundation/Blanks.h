// Blanks as the system's texts know them: spaces and tabs, around profile names and values and
// around the numbers that the host and the database hand over.
#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace relvano::foundation {

// The bytes or the text without leading and trailing blanks.
QByteArrayView trimmed(QByteArrayView bytes);
QStringView trimmed(QStringView text);

} // namespace relvano::foundation
