// Error numbers the console reports for its own failures, as the platform numbers them. One place,
// so that the files of the console library can share them in a unity build.
#pragma once

#include <QtGlobal>

namespace relvano::console {

inline constexpr qint32 ErrorTypeMismatch = 13; // a setting or a saved field that does not parse

} // namespace relvano::console
