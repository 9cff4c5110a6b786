// The texts of the socket channel: the upload notification the server sends, and the requests
// ("PDA|SERIAL|COMMAND") the host sends back. Pure functions, so that they can be fuzzed.
#pragma once

#include "HostFailure.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <variant>

namespace relvano::host {

// The command of a request that shuts the server down; any other command asks for delivery.
inline constexpr char16_t CloseCommand[] = u"关闭";

struct HostRequest {
    qint16 pdaNumber = 0;
    qint16 serialNumber = 0;
    QString command;

    bool isClose() const { return command == CloseCommand; }
};

using ParsedRequest = std::variant<HostRequest, HostFailure>;

// "5|17|O5.TXT": PDA number, serial number and file name in decimal, nothing escaped, no line end.
QString notificationText(qint32 pdaNumber, qint16 serialNumber, const QString& fileName);

// One request: fields split at every '|'; field 1 (PDA number) and field 2 (serial number) are
// signed 16-bit decimals with blanks allowed around them, field 3 is the command, further fields
// are ignored. The numbers are converted before field 3 is looked at, so a close request needs
// two numbers too. A failure names the first field that is missing or not a 16-bit number.
ParsedRequest parseRequest(QStringView text);

// What one arrival of socket text asks for. Text without line breaks is one request, whatever it
// holds (two requests run together count as the first). Text with line breaks (LF, CR or CR LF)
// is one request per non-empty line, in order.
QList<ParsedRequest> parseRequestText(QStringView text);

} // namespace relvano::host
