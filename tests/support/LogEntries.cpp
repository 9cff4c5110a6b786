/*
 * Reads a folder of GBK log files back line by line and keeps the module and description of the
 * lines that fit one pattern.
 */
#include "LogEntries.h"

#include "foundation/Gbk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace relvano::testing {

QStringList readLogEntries(const QString& logFolder) {
    // The description prefix is optional, so lines with and without it give entries of one shape.
    static const QRegularExpression line(
        QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]: \\w+ Module:(\\S+)      (?:Event Description:)?(.*)$"));
    QStringList result;
    const QDir folder(logFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Splitting before decoding works because no GBK character contains a newline byte.
        for (const QByteArray& bytes : file.readAll().split('\n')) {
            const auto match = line.match(foundation::fromGbk(bytes.trimmed()));
            if (match.hasMatch())
                result.append(match.captured(1) + u'|' + match.captured(2));
        }
    }
    return result;
}

} // namespace relvano::testing
