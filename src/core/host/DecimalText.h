// Decimal number texts of the host channel: the settings' port numbers, the command line's window
// handle and the number fields of socket requests.
#pragma once

#include "HostFailure.h"

#include <QStringView>
#include <optional>
#include <variant>

namespace relvano::host {

// Reads a decimal integer: an optional sign and ASCII digits, blanks (spaces, tabs) allowed around
// it. Returns FailureTypeMismatch for empty text or text that is not such a number, and
// FailureOverflow for a number outside [minimum, maximum]. `what` names the value in the description.
[[nodiscard]] std::variant<qint64, HostFailure> readDecimal(QStringView text, qint64 minimum, qint64 maximum,
                                                            QStringView what);

// Quotes outside text for a failure description: at most 40 characters, control characters as '?',
// so that a description stays one short line in the logs.
QString quotedForReport(QStringView text);

} // namespace relvano::host
