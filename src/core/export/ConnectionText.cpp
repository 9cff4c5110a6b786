/*
 * Builds the ODBC connection text and masks the password in texts derived from it. Both directions
 * share attributeValue, so the masking looks for exactly the spelling that was sent.
 */
#include "ConnectionText.h"

#include <QRegularExpression>

namespace relvano::exports {

namespace {

const QString Hidden = QStringLiteral("******");

bool needsBraces(const QString& value) {
    // front() and back() below need a non-empty value.
    if (value.isEmpty())
        return false;
    if (value.contains(u';') || value.contains(u'{') || value.contains(u'}'))
        return true;
    return value.front().isSpace() || value.back().isSpace();
}

QString attributeValue(const QString& value) {
    if (!needsBraces(value))
        return value;
    QString escaped = value;
    escaped.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

} // namespace

QString connectionText(const DbSettings& settings) {
    return u"Driver={SQL Server};Server=" + attributeValue(settings.SQLServer) + u";Database=" +
           attributeValue(settings.Database) + u";UID=" + attributeValue(settings.UID) + u";PWD=" +
           attributeValue(settings.PWD) + u";";
}

QString withoutPassword(QString text, const DbSettings& settings) {
    // Replacing an empty string would insert the mask between all characters. The written form
    // goes first: for "a;b" the other order would leave "{******}".
    if (!settings.PWD.isEmpty()) {
        text.replace(attributeValue(settings.PWD), Hidden);
        text.replace(settings.PWD, Hidden);
    }
    // A driver may echo the attribute in its own spelling; braces may hold ';'.
    static const QRegularExpression attribute(QStringLiteral(R"((PWD|PASSWORD)\s*=\s*(\{(?:[^}]|\}\})*\}?|[^;]*))"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Matches up to the next ';' or the end, and keeps the attribute name as the driver spelled
    // it.
    text.replace(attribute, QStringLiteral("\\1=") + Hidden);
    return text;
}

} // namespace relvano::exports
