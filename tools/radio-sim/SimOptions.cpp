/*
 * Turns text into the simulator's settings and holds the help text that describes them. The
 * command-line parser walks the arguments from left to right and stops at the first help request
 * or error; its settings reach the result only when every argument was good. A repeated option
 * replaces the earlier value, except that devices add up. The number parser is shared with the
 * line commands, so both accept the same decimal and hex forms, and the help command shows the
 * last part of the same help text.
 */
#include "SimOptions.h"

#include <climits>

namespace relvano::radiosim {

// Reads hex after 0x or 0X and decimal otherwise: "0x012C" gives 300, while "012" gives 12 and not
// an octal value. Empty text, a bare "0x", trailing letters and values beyond 64 bits give no
// result. The sign is kept and no narrower range is applied, so each caller must check the range
// before it casts.
std::optional<qint64> parseSimNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                                   : text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The line command "help" prints this text from the heading "Commands on standard input" to the
// end, so that heading must keep its wording and its section must stay last. The defaults and the
// worked air time are plain words that do not follow the code: 20,007 bytes are 160,056 bits,
// which at 19,200 bit/s take about 8.3 s. A changed default has to be changed here by hand too.
QString simHelpText() {
    return QStringLiteral("Usage: relvano-radio-sim [options]\n"
                          "Plays the radio coordinator and its PDAs for the Relvano server over the coordinator link\n"
                          "(TCP; point [Radio] Port of MainSet.ini at tcp:HOST:PORT).\n"
                          "\n"
                          "Options:\n"
                          "  --host ADDRESS          address to listen on (default 127.0.0.1)\n"
                          "  --port PORT             port to listen on; 0 picks a free one (default 0)\n"
                          "  --init-result 1|0|none  answer to INIT (default 1; none: stay silent)\n"
                          "  --channel N             radio channel announced (default 15)\n"
                          "  --pan N                 PAN identifier announced (default 300)\n"
                          "  --pda NUMBER:ADDRESS    a PDA to register (repeatable; ADDRESS decimal or 0x hex)\n"
                          "  --device TYPE:NUMBER:ADDRESS  any node to register (TYPE 0 CD, 1 RD, 3 PDA, ...)\n"
                          "  --upload-dir DIR        each registered PDA uploads every file in DIR once\n"
                          "  --order-rate N          each registered PDA uploads N generated orders per second\n"
                          "  --order-count N         stop after N generated orders per PDA (default: no limit)\n"
                          "  --out DIR               folder for downloaded files (default: the current folder);\n"
                          "                          PDA<n>-<k>.bin is PDA n's k-th whole file, PDA<n>-held.txt\n"
                          "                          what it holds: one line per different file it received\n"
                          "                          whole, \"<sha256> <bytes> <times received>\", first received\n"
                          "                          first\n"
                          "  --air-rate BITS         frames to the PDAs take their air time at BITS bit/s, one\n"
                          "                          after another: status 1 when a frame starts, 2 (or -1) when\n"
                          "                          it ends, with that time (default 19200: a 20,007-byte\n"
                          "                          download frame takes 8.3 s); 0: at once, status 1 and 2\n"
                          "                          together, the time told as at 250 kbit/s\n"
                          "  --real-time             the same as --air-rate 250000\n"
                          "  --fail-share F          a share F (0 to 1, default 0) of the download chunks (frames\n"
                          "                          04) fail: status -1 after their air time, the PDA gets\n"
                          "                          nothing. Each chunk adds F to a sum; the one that brings it\n"
                          "                          to 1 fails and takes 1 off (0.25: the 4th, 8th, 12th ...\n"
                          "                          chunk fails; 1: every chunk)\n"
                          "  --drop-link-after N     once the N-th download chunk since the start has come from\n"
                          "                          the server, close its connection (once), as a crashed\n"
                          "                          coordinator would: frames waiting for the air are lost\n"
                          "                          without a status. The server's reconnection is answered;\n"
                          "                          the PDAs stay joined and do not register again (default:\n"
                          "                          never)\n"
                          "  --quiet                 no line per frame (registrations and downloads still shown)\n"
                          "  --help                  this text\n"
                          "\n"
                          "Commands on standard input, one a line:\n"
                          "  upload PDA FILE         PDA uploads FILE (frame A0)\n"
                          "  send PDA NAME TEXT      PDA uploads a file NAME holding TEXT\n"
                          "  register TYPE NUMBER ADDRESS   a node registers (TYPE 0/CD, 1/RD, 3/PDA); a PDA\n"
                          "                          joins while running with: register PDA 12 0x012C\n"
                          "  unregister NUMBER       the PDA leaves the network\n"
                          "  announce                the coordinator announces itself again\n"
                          "  drop-link               close the server's connection now, as --drop-link-after does\n"
                          "  held [PDA]              what the PDA (every PDA when none) received whole\n"
                          "  quit                    end\n");
}

// The result has help set, or error filled, or options filled in. A caller has to look at the
// first two before it uses the options.
ParsedOptions parseSimOptions(const QStringList& arguments) {
    ParsedOptions parsed;
    SimOptions options;
    // Stores the message and returns a copy of the result, so that each check below can leave with
    // a single return statement.
    const auto fail = [&parsed](const QString& error) {
        parsed.error = error;
        return parsed;
    };
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        // Ends the parsing at once, so mistakes after it are not reported, while a mistake before
        // it wins: "--port x --help" gives the error.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            parsed.help = true;
            return parsed;
        }
        if (name == QLatin1String("--quiet")) {
            options.quiet = true;
            continue;
        }
        // Writes the same field as --air-rate, so the later of the two on the command line counts.
        if (name == QLatin1String("--real-time")) {
            options.airRate = FullAirRate;
            continue;
        }
        // An option with a value needs an entry here as well as a branch below; without the entry
        // it is refused as unknown before its branch is reached.
        static const QStringList withValue = {QStringLiteral("--host"),        QStringLiteral("--port"),
                                              QStringLiteral("--init-result"), QStringLiteral("--channel"),
                                              QStringLiteral("--pan"),         QStringLiteral("--pda"),
                                              QStringLiteral("--device"),      QStringLiteral("--upload-dir"),
                                              QStringLiteral("--order-rate"),  QStringLiteral("--order-count"),
                                              QStringLiteral("--out"),         QStringLiteral("--air-rate"),
                                              QStringLiteral("--fail-share"),  QStringLiteral("--drop-link-after")};
        // Tested before the value is looked for, so a misspelt option at the end of the line is
        // called unknown and not short of a value.
        if (!withValue.contains(name))
            return fail(QStringLiteral("unknown option: %1").arg(name));
        if (i + 1 >= arguments.size())
            return fail(QStringLiteral("%1 needs a value").arg(name));
        // Takes the next argument whatever it looks like, which lets "--pan -5" through. The step
        // of i keeps the value from being read as an option in the next round.
        const QString value = arguments[++i];
        // Tried for each value, including hosts and folders, where it is normally empty and
        // ignored. Only the branches that need a whole number look at it.
        const std::optional<qint64> number = parseSimNumber(value);
        if (name == QLatin1String("--host")) {
            options.host = value;
        } else if (name == QLatin1String("--port")) {
            // Checked before the cast, as 65536 would wrap to 0, which asks for a free port.
            if (!number || *number < 0 || *number > 65535)
                return fail(QStringLiteral("bad port: %1").arg(value));
            options.port = quint16(*number);
        } else if (name == QLatin1String("--init-result")) {
            // "none" empties the optional, which means that INIT gets no answer at all. That
            // differs from 0, which is an answer.
            if (value == QLatin1String("none"))
                options.initResult.reset();
            else if (number && (*number == 0 || *number == 1))
                options.initResult = qint32(*number);
            else
                return fail(QStringLiteral("bad --init-result: %1 (1, 0 or none)").arg(value));
        } else if (name == QLatin1String("--channel")) {
            if (!number || *number < 0 || *number > 255)
                return fail(QStringLiteral("bad channel: %1").arg(value));
            options.channel = quint8(*number);
        } else if (name == QLatin1String("--pan")) {
            if (!number || *number < INT_MIN || *number > INT_MAX)
                return fail(QStringLiteral("bad PAN ID: %1").arg(value));
            options.panId = qint32(*number);
        } else if (name == QLatin1String("--pda") || name == QLatin1String("--device")) {
            // Brings both options to the form TYPE:NUMBER:ADDRESS. "--pda 12:0x012C" becomes 3, 12
            // and 0x012C, so it equals "--device 3:12:300".
            QStringList parts = value.split(u':');
            if (name == QLatin1String("--pda"))
                parts.prepend(QStringLiteral("3"));
            // With any other number of parts all three stay empty and the single check below
            // refuses the value. This also catches a type given to --pda, which makes four parts.
            const auto type = parts.size() == 3 ? parseSimNumber(parts[0]) : std::nullopt;
            const auto pdaNumber = parts.size() == 3 ? parseSimNumber(parts[1]) : std::nullopt;
            const auto address = parts.size() == 3 ? parseSimNumber(parts[2]) : std::nullopt;
            if (!type || !pdaNumber || !address || *type < 0 || *type > 255 || *pdaNumber < INT_MIN ||
                *pdaNumber > INT_MAX || *address < 0 || *address > 0xFFFF)
                return fail(QStringLiteral("bad %1 value: %2").arg(name, value));
            // Appends, so devices keep the order of the command line. Repeated numbers or
            // addresses are not looked for here.
            options.devices.append(SimDeviceSpec{quint8(*type), qint32(*pdaNumber), quint16(*address)});
        } else if (name == QLatin1String("--upload-dir")) {
            options.uploadDir = value;
        } else if (name == QLatin1String("--order-rate")) {
            bool ok = false;
            // Read as a fraction, so 0.5 means one order every two seconds for each PDA. The field
            // is set before the check, but a refused value goes no further because options is
            // dropped on failure.
            options.orderRate = value.toDouble(&ok);
            if (!ok || options.orderRate < 0)
                return fail(QStringLiteral("bad order rate: %1").arg(value));
        } else if (name == QLatin1String("--order-count")) {
            if (!number || *number < 0 || *number > INT_MAX)
                return fail(QStringLiteral("bad order count: %1").arg(value));
            options.orderCount = int(*number);
        } else if (name == QLatin1String("--out")) {
            options.outDir = value;
        } else if (name == QLatin1String("--air-rate")) {
            // 0 passes as a setting of its own, meaning at once. It must not be handed to
            // RadioSim::airtimeMs, which needs a rate other than 0.
            if (!number || *number < 0 || *number > UINT_MAX)
                return fail(QStringLiteral("bad air rate: %1 (bits per second, 0: at once)").arg(value));
            options.airRate = quint32(*number);
        } else if (name == QLatin1String("--fail-share")) {
            bool ok = false;
            // Both ends are allowed: 0 fails no chunk and 1 fails every one. Each comparison with
            // NaN is false, so asking whether the share is inside the range refuses it, while
            // asking whether it is outside would not.
            const double share = value.toDouble(&ok);
            // Written so that NaN fails too.
            if (!ok || !(share >= 0 && share <= 1))
                return fail(QStringLiteral("bad fail share: %1 (0 to 1)").arg(value));
            options.failShare = share;
        } else if (name == QLatin1String("--drop-link-after")) {
            // 0 is refused because the count starts with the first chunk; never dropping the link
            // is asked for by leaving the option out.
            if (!number || *number < 1)
                return fail(
                    QStringLiteral("bad --drop-link-after: %1 (a count of download chunks, 1 or more)").arg(value));
            options.dropLinkAfter = *number;
        } else {
            // Reached only by a name that is in withValue but has no branch above, so an option
            // added halfway is reported and not silently ignored.
            return fail(QStringLiteral("unknown option: %1").arg(name));
        }
    }
    // The only place where the settings are handed over, so a caller never gets a half-filled set
    // after an error.
    parsed.options = options;
    return parsed;
}

} // namespace relvano::radiosim
