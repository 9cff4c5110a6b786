#include "Reporter.h"

#include "Log.h"
#include "OperatorPort.h"

namespace relvano::foundation {

Reporter::Reporter(const Log& log, OperatorPort& console)
    : m_log(log)
    , m_console(console) {}

void Reporter::ReportError(QStringView module, qint32 number, QStringView description, qint16 mode) const {
    if (mode == ReportBoxAndLog) {
        // Each line break is LF then CR, the order the operator's message boxes have always shown.
        const QString text = u"Error Module:" + module + u"\n\r" + u"Error Number:" + QString::number(number) +
                             u"\n\r" + u"Error Description:" + description;
        m_console.showMessage(QStringLiteral("Prompt "), text, MessageIcon::Information, MessageButtons::Ok);
        // The log takes its time stamp now, when the operator has closed the box.
        m_log.WriteErrorLog(module, number, description);
    } else if (mode == ReportLogOnly) {
        m_log.WriteErrorLog(module, number, description);
    }
}

} // namespace relvano::foundation
