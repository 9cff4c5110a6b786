/*
 * Reads a new password, checks it and writes its hash into the settings file. Every refusal
 * returns through fail before the write, so the stored password stays as it was. A terminal is
 * asked twice through readHidden, other input gives one line through readLine.
 */
#include "PasswordCommand.h"

#include "PasswordHash.h"
#include "WebSettings.h"

#include "foundation/AppFolder.h"
#include "foundation/Profile.h"
#include "foundation/Settings.h"

#include <QFileInfo>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace relvano::web {

namespace {

// End of input before any character gives nullopt, but an empty line gives an empty string, which
// setPassword then refuses as too short.
std::optional<QString> readLine(std::FILE* input) {
    QByteArray line;
    int c;
    while ((c = std::fgetc(input)) != EOF && c != '\n')
        line.append(char(c));
    if (c == EOF && line.isEmpty())
        return std::nullopt;
    // Input with CR LF line ends would otherwise leave the CR in the password.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

// Reads a line from a terminal without showing it.
std::optional<QString> readHidden(std::FILE* input, std::FILE* output, const char* prompt) {
    std::fputs(prompt, output);
    std::fflush(output);
    const int descriptor = fileno(input);
    termios saved{};
    // Where the terminal state cannot be read, nothing is switched off and nothing is restored.
    const bool hidden = tcgetattr(descriptor, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards typed input not yet read, so earlier keystrokes do not slip into
        // the password.
        tcsetattr(descriptor, TCSAFLUSH, &quiet);
    }
    std::optional<QString> line = readLine(input);
    if (hidden)
        tcsetattr(descriptor, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line break is written here.
    std::fputc('\n', output);
    return line;
}

int fail(std::FILE* errors, const QString& text) {
    std::fprintf(errors, "relvano: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int setPassword(const foundation::AppFolder& folder, std::FILE* input, std::FILE* output, std::FILE* errors) {
    if (!QFileInfo(folder.root()).isDir())
        return fail(errors, folder.root() + u": no such application folder");
    std::optional<QString> password;
    if (isatty(fileno(input))) {
        password = readHidden(input, output, "New web console password: ");
        // A missing second entry compares unequal to the first, so end of input here counts as a
        // mismatch.
        const std::optional<QString> again = readHidden(input, output, "The same password again: ");
        if (password && again != password)
            return fail(errors, QStringLiteral("the two passwords differ; nothing changed"));
    } else {
        password = readLine(input);
    }
    if (!password)
        return fail(errors, QStringLiteral("no password given; nothing changed"));
    if (password->size() < PasswordMinimumLength)
        return fail(
            errors,
            QStringLiteral("the password needs at least %1 characters; nothing changed").arg(PasswordMinimumLength));
    const QString file = folder.path(foundation::MainSetFile);
    if (!foundation::writeProfileString(file, WebSection, u"PasswordHash", hashPassword(*password)))
        return fail(errors, file + u": cannot be written; nothing changed");
    std::fprintf(output, "relvano: the web console's password is set in %s\n", qPrintable(file));
    return 0;
}

} // namespace relvano::web
