/*
 * Formats a moment as fixed-width time text; an invalid moment gives an empty string.
 */
#include "Clock.h"

namespace relvano::foundation {

QString timeOfDay(const QDateTime& moment) {
    return moment.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace relvano::foundation
