#include "ActivityList.h"

#include "EventPump.h"
#include "OperatorPort.h"

namespace relvano::foundation {

ActivityList::ActivityList(OperatorPort& console, const EventPump& pump)
    : m_console(console)
    , m_pump(pump) {}

void ActivityList::Set_List1(const QString& line) {
    // Handlers that run nested here may append lines of their own; the count is read afterwards.
    m_pump.processEvents();
    if (m_lineCount > 1000) {
        m_console.clearActivity();
        m_lineCount = 0;
    }
    m_console.appendActivity(line);
    ++m_lineCount;
}

} // namespace relvano::foundation
