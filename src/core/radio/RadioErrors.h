// Error numbers the radio control reports for its own failures, as the platform numbers them.
#pragma once

#include <QtGlobal>

namespace relvano::radio {

inline constexpr qint32 ErrorOverflow = 6;            // a number that does not fit its field
inline constexpr qint32 ErrorSubscriptOutOfRange = 9; // a position outside the frame or the file

} // namespace relvano::radio
