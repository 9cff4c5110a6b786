// A failure of the host channel as the reports show it: a number and a description.
#pragma once

#include <QString>
#include <QtGlobal>

namespace relvano::host {

struct HostFailure {
    qint32 number = 0;
    QString description;
};

// Failure numbers of the host channel's own checks. Socket failures carry the number and text
// that the socket layer gives (QAbstractSocket::SocketError and its error string).
inline constexpr qint32 FailureOverflow = 6;               // a number that does not fit
inline constexpr qint32 FailureMissingField = 9;           // a request with too few fields
inline constexpr qint32 FailureTypeMismatch = 13;          // text that is not a decimal number
inline constexpr qint32 FailureInvalidPropertyValue = 380; // a port outside 0..65535

} // namespace relvano::host
