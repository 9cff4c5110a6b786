// The line commands of relvano-radio-sim (see simHelpText).
#include "RadioSim.h"

#include "foundation/Gbk.h"

#include <QRegularExpression>

namespace relvano::radiosim {

namespace {

// Gives the node type byte for a typed word. The three names match in any letter case; everything
// else must be a number from 0 to 255, so type 2 can only be given as a number. The range is
// checked before the cast because 256 would otherwise wrap to 0 and register a CD.
std::optional<quint8> parseType(const QString& text) {
    const QString upper = text.toUpper();
    if (upper == QLatin1String("CD"))
        return 0;
    if (upper == QLatin1String("RD"))
        return 1;
    if (upper == QLatin1String("PDA"))
        return 3;
    const std::optional<qint64> number = parseSimNumber(text);
    if (!number || *number < 0 || *number > 255)
        return std::nullopt;
    return quint8(*number);
}

// Negative numbers are accepted, since a PDA number is a signed 32-bit value. An empty result
// means either no number or one that does not fit, and the callers answer both with their usage
// line.
std::optional<qint32> parsePdaNumber(const QString& text) {
    const std::optional<qint64> number = parseSimNumber(text);
    if (!number || *number < INT_MIN || *number > INT_MAX)
        return std::nullopt;
    return qint32(*number);
}

} // namespace

// Returns false for quit and exit alone. A blank line, a wrong argument or an unknown command
// returns true, so a typing mistake does not end the session.
bool RadioSim::executeCommand(const QString& line) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QStringList words = trimmed.split(blanks);
    const QString command = words[0].toLower();
    const auto usage = [this](const char* text) { say(QStringLiteral("usage: ") + QLatin1String(text)); };

    if (command == QLatin1String("quit") || command == QLatin1String("exit")) {
        // Runs before the signal, so that unfinished downloads are reported while the simulator is
        // still there to report them.
        finish();
        say(QStringLiteral("bye"));
        Q_EMIT quitRequested();
        return false;
    }
    if (command == QLatin1String("help")) {
        const QString help = simHelpText();
        // The heading is the marker for the cut and must match the one in simHelpText word for
        // word.
        const QString commands = help.mid(help.indexOf(QLatin1String("Commands on standard input")));
        for (const QString& helpLine : commands.split(u'\n', Qt::SkipEmptyParts))
            say(helpLine.trimmed());
        return true;
    }
    if (command == QLatin1String("announce")) {
        announce();
        return true;
    }
    if (command == QLatin1String("held")) {
        const std::optional<qint32> pda = words.size() == 2 ? parsePdaNumber(words[1]) : std::nullopt;
        // An empty pda can mean no argument, which stands for every PDA, or an unreadable one. The
        // word count tells them apart, so "held x" gets the usage line and not the full list.
        if (words.size() > 2 || (words.size() == 2 && !pda)) {
            usage("held [PDA]");
            return true;
        }
        sayHeld(pda);
        return true;
    }
    if (command == QLatin1String("drop-link")) {
        dropLink();
        return true;
    }
    if (command == QLatin1String("upload")) {
        // The size test comes first, as words[1] does not exist when the command stands alone.
        const std::optional<qint32> pda = words.size() >= 3 ? parsePdaNumber(words[1]) : std::nullopt;
        if (!pda) {
            usage("upload PDA FILE");
            return true;
        }
        // The path is the rest of the line, so it may hold blanks.
        const QString path = trimmed.section(blanks, 2);
        uploadFile(*pda, path);
        return true;
    }
    if (command == QLatin1String("send")) {
        const std::optional<qint32> pda = words.size() >= 3 ? parsePdaNumber(words[1]) : std::nullopt;
        if (!pda) {
            usage("send PDA NAME TEXT");
            return true;
        }
        // Fields 0 to 2 are the command, the PDA and the name, so "send 12 a.txt two words"
        // uploads "two words". NAME is a single word and cannot hold blanks. With nothing after it
        // the text is empty.
        const QString text = trimmed.section(blanks, 3);
        upload(*pda, foundation::toGbk(words[2]), foundation::toGbk(text));
        return true;
    }
    if (command == QLatin1String("register")) {
        // Exactly four words are needed. "register PDA 12 0x012C" gives type 3, number 12 and
        // address 300.
        const std::optional<quint8> type = words.size() == 4 ? parseType(words[1]) : std::nullopt;
        const std::optional<qint32> number = words.size() == 4 ? parsePdaNumber(words[2]) : std::nullopt;
        const std::optional<qint64> address = words.size() == 4 ? parseSimNumber(words[3]) : std::nullopt;
        if (!type || !number || !address || *address < 0 || *address > 0xFFFF) {
            usage("register TYPE NUMBER ADDRESS");
            return true;
        }
        registerDevice(SimDeviceSpec{*type, *number, quint16(*address)});
        if (!serverConnected())
            say(QStringLiteral("not connected: registration sent after the next INIT"));
        return true;
    }
    if (command == QLatin1String("unregister")) {
        const std::optional<qint32> pda = words.size() == 2 ? parsePdaNumber(words[1]) : std::nullopt;
        if (!pda) {
            usage("unregister NUMBER");
            return true;
        }
        unregister(*pda);
        return true;
    }
    say(QStringLiteral("unknown command: %1").arg(trimmed));
    return true;
}

} // namespace relvano::radiosim
