// The ODBC connection text of the export connection, and the scrubbing that keeps the password
// out of every message that may echo it.
#pragma once

#include "DbSettings.h"

#include <QString>

namespace relvano::exports {

// "Driver={SQL Server};Server=…;Database=…;UID=…;PWD=…;". A value holding ';', '{', '}' or leading
// or trailing blanks is put in braces with every '}' doubled, so that it stays one value and can
// add no attributes of its own; other values are inserted unchanged (an empty PWD gives "PWD=;").
QString connectionText(const DbSettings& settings);

// The text with every appearance of the password (as given, and as written in the connection text)
// and every "PWD=" value replaced by "******". Texts without them come back unchanged.
QString withoutPassword(QString text, const DbSettings& settings);

} // namespace relvano::exports
