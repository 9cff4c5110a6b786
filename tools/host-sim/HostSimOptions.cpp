/*
 * Turns the simulator's command line into a filled HostSimOptions or an error text. The parser
 * walks the arguments once from left to right; two small lambdas fetch and check the value behind
 * an option and move the walk past it. Requirements that span several options are checked after
 * the walk, so options may come in any order. The usage text stands apart from the parser: --help
 * only sets a flag, and the caller does the printing. Nothing is kept between calls.
 */
#include "HostSimOptions.h"

#include <limits>

namespace relvano::hostsim {

namespace {

// Both bounds are inclusive and the text is read as decimal. `value` is overwritten even on
// failure, with 0 when the text is no number, so a caller may use it only after a true result.
bool readNumber(const QString& text, qint64 minimum, qint64 maximum, qint64& value) {
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= minimum && value <= maximum;
}

} // namespace

QString hostSimUsage() {
    return QStringLiteral(
        "Usage: relvano-host-sim --mode msg|tcp|udp [options]\n"
        "Stands in for the host ordering application on the server's host channel: prints every\n"
        "notification and sends delivery and close requests.\n"
        "\n"
        "Options:\n"
        "  --mode msg|tcp|udp   the server's channel (NotifyMode MSG, or SCK with TCP or UDP)\n"
        "  --app-dir DIR        the server's application folder: run/ for mode msg, TXT/ for replies\n"
        "  --handle N           msg: this window's handle; it binds DIR/run/hwnd-N, so start the\n"
        "                       server with N on its command line\n"
        "  --server-handle N    msg: the server's handle, if known before it introduces itself\n"
        "  --host ADDRESS       tcp, udp: the server's address (default 127.0.0.1)\n"
        "  --port N             tcp: the server's [TCP] LocalPort (connection retried until it is up)\n"
        "  --bind-port N        udp: this host's port, the server's [UDP] RemotePort (default: free)\n"
        "  --server-port N      udp: the server's [UDP] BindPort (default: where notifications came from)\n"
        "  --auto-reply         answer each notification: write TXT/R<nnn>.TXT, then request delivery\n"
        "  --reply-text TEXT    the reply file's text (default OK), written in GBK\n"
        "  --quiet              print notifications and replies only\n"
        "  --help               this text\n"
        "\n"
        "Output lines: 'server handle N', 'notify PDA N' (msg), 'notify PDA N serial S file F',\n"
        "'notify text T' (a text that is no notification), 'reply R005.TXT sent'.\n"
        "Commands on standard input, one a line:\n"
        "  request PDA SERIAL [TEXT]   delivery request (msg: message 1280 with lParam PDA)\n"
        "  close                       close request (msg: message 16; sockets: 0|0|关闭)\n"
        "  send TEXT                   sockets: send TEXT as it stands (\\n and \\r for line breaks)\n"
        "  post MESSAGE WPARAM LPARAM  msg: post any message to the server\n"
        "  quit                        end the simulator\n");
}

// There are three results: checked options, unchecked options with `help` set, or an empty result
// with `error` set. Index 0 is the program name and is skipped. An option given twice keeps its
// last value.
std::optional<HostSimOptions> parseHostSimOptions(const QStringList& arguments, QString& error, bool& help) {
    HostSimOptions options;
    bool modeGiven = false;
    help = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // This reference stays on the option while value() moves `i` on, so the error texts name
        // the option and not its value.
        const QString& name = arguments[i];
        // Moves the loop's own index, so that the loop's ++i then lands on the next option. The
        // next argument is taken whatever it looks like, even with leading dashes. At the end of
        // the list `i` stays put and the result is empty.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // A missing value, a text that is no number and a number out of range share one message:
        // --port 0 and --port abc both give "--port needs a number from 1 to 65535".
        const auto number = [&](qint64 minimum, qint64 maximum, qint64& target) {
            const std::optional<QString> text = value();
            if (!text || !readNumber(*text, minimum, maximum, target)) {
                error = name + QStringLiteral(" needs a number from ") + QString::number(minimum) +
                        QStringLiteral(" to ") + QString::number(maximum);
                return false;
            }
            return true;
        };
        qint64 parsed = 0;
        if (name == u"--help" || name == u"-h") {
            // Leaves before the checks below the loop, so --help works without --mode. Arguments
            // behind it are not looked at, while a bad one before it has already ended the parse.
            help = true;
            return options;
        } else if (name == u"--mode") {
            // A missing value becomes an empty text, which matches no mode and so ends in the same
            // error as a wrong one. Upper case is accepted: TCP works like tcp.
            const QString mode = value().value_or(QString()).toLower();
            if (mode == u"msg")
                options.mode = HostSimMode::Messages;
            else if (mode == u"tcp")
                options.mode = HostSimMode::Tcp;
            else if (mode == u"udp")
                options.mode = HostSimMode::Udp;
            else {
                error = QStringLiteral("--mode needs msg, tcp or udp");
                return std::nullopt;
            }
            modeGiven = true;
        } else if (name == u"--app-dir") {
            const std::optional<QString> folder = value();
            if (!folder) {
                error = QStringLiteral("--app-dir needs a folder");
                return std::nullopt;
            }
            options.appDir = *folder;
        } else if (name == u"--handle") {
            // The range starts at 1 because 0 stands for "not given" in the options, which the
            // check for mode msg below relies on.
            if (!number(1, std::numeric_limits<qint32>::max(), parsed))
                return std::nullopt;
            options.handle = qint32(parsed);
        } else if (name == u"--server-handle") {
            if (!number(1, std::numeric_limits<qint32>::max(), parsed))
                return std::nullopt;
            options.serverHandle = qint32(parsed);
        } else if (name == u"--host") {
            options.host = value().value_or(QString());
        } else if (name == u"--port") {
            if (!number(1, 65535, parsed))
                return std::nullopt;
            // number() has already limited the value to the range of quint16, so the narrowing
            // loses nothing.
            options.port = quint16(parsed);
        } else if (name == u"--bind-port") {
            // Here 0 is allowed, since it asks for a free port; for --port and --server-port it
            // marks an option that was not given.
            if (!number(0, 65535, parsed))
                return std::nullopt;
            options.bindPort = quint16(parsed);
        } else if (name == u"--server-port") {
            if (!number(1, 65535, parsed))
                return std::nullopt;
            options.serverPort = quint16(parsed);
        } else if (name == u"--auto-reply") {
            options.autoReply = true;
        } else if (name == u"--reply-text") {
            options.replyText = value().value_or(QString());
        } else if (name == u"--quiet") {
            options.quiet = true;
        } else {
            error = QStringLiteral("unknown argument: ") + name;
            return std::nullopt;
        }
    }
    // The mode has a default in HostSimOptions, so only this flag can tell an omitted --mode from
    // an explicit tcp.
    if (!modeGiven) {
        error = QStringLiteral("--mode is required");
        return std::nullopt;
    }
    if (options.mode == HostSimMode::Messages && (options.appDir.isEmpty() || options.handle == 0)) {
        error = QStringLiteral("mode msg needs --app-dir and --handle");
        return std::nullopt;
    }
    if (options.mode == HostSimMode::Tcp && options.port == 0) {
        error = QStringLiteral("mode tcp needs --port");
        return std::nullopt;
    }
    // Mode msg has already asked for the folder above, so this check matters for tcp and udp.
    if (options.autoReply && options.appDir.isEmpty()) {
        error = QStringLiteral("--auto-reply needs --app-dir");
        return std::nullopt;
    }
    return options;
}

} // namespace relvano::hostsim
