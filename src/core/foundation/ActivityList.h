// The activity list of radio traffic: at most 1001 lines, emptied when it has grown past 1000.
#pragma once

#include <QString>

namespace relvano::foundation {

class OperatorPort;

class EventPump;

class ActivityList {
public:
    ActivityList(OperatorPort& console, const EventPump& pump);

    // Processes waiting events, empties the list when it holds more than 1000 lines, appends the line.
    void Set_List1(const QString& line);
    int lineCount() const { return m_lineCount; }

private:
    OperatorPort& m_console;
    const EventPump& m_pump;
    int m_lineCount = 0;
};

} // namespace relvano::foundation
