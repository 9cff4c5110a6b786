// The messages of the running server's console, as its clients (the local socket, the web console,
// an attached window) get and send them: JSON objects, UTF-8, each with a "type".
#pragma once

#include "console/DownloadCell.h"
#include "devices/DeviceViewModel.h"
#include "foundation/OperatorPort.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace relvano::console {

// The longest message a client may send; a longer one is refused.
inline constexpr qsizetype MessageLimit = 64 * 1024;

// Each message as one compact JSON object, without a line end.
namespace message {
QByteArray hello(const QString& server, const QString& folder);
QByteArray ready();
QByteArray devices(const QList<devices::DeviceRow>& rows);
QByteArray pdas(const QList<devices::PdaNode>& nodes);
QByteArray cell(const DownloadCell& cell);
QByteArray status(int panel, const QString& text);
QByteArray journal(qsizetype waiting);
QByteArray activity(const QString& line);
QByteArray prompt(const QString& title, const QString& text, foundation::MessageIcon icon);
QByteArray exportTable(const QString& stem, bool written, qint64 records, double seconds);
QByteArray reply(double id, bool ok, const QStringList& out, const QStringList& err);
QByteArray command(double id, const QString& line);
} // namespace message

// A command a client sent: its id and its line command.
struct ClientCommand {
    double id = 0; // any JSON number, answered as it came
    QString line;
};
// A message that is not a command: the id to answer (0 when it has none) and why.
struct ClientRefusal {
    double id = 0;
    QString reason;
};
// The refusal of a message longer than MessageLimit.
ClientRefusal tooLongRefusal();
// Reads one message of a client (without its line end).
std::variant<ClientCommand, ClientRefusal> readClientMessage(const QByteArray& bytes);

// The name of a prompt's icon in its message, and the icon of a name: "none" and any name not
// known stand for no icon.
QString iconName(foundation::MessageIcon icon);
foundation::MessageIcon iconNamed(const QString& name);

// The type of a message the server sent; empty text for one that is not a JSON object with a type.
QString messageType(const QByteArray& bytes);

// A reply as a client reads it.
struct CommandReply {
    double id = 0;
    bool ok = false;
    QStringList out;
    QStringList err;
};
// The reply a message of the server holds; nothing for any other message.
std::optional<CommandReply> readReply(const QByteArray& bytes);

} // namespace relvano::console
