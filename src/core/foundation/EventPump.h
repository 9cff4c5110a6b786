// Lets the event loop run waiting events at the few points where nested handling is allowed
// (the activity list, the frame dispatcher, loading the icons, filling the PDA tree).
#pragma once

#include <functional>
#include <utility>

namespace relvano::foundation {

class EventPump {
public:
    // The real pump runs QCoreApplication::processEvents(); tests inject their own or none.
    explicit EventPump(std::function<void()> pump = {})
        : m_pump(std::move(pump)) {}
    void processEvents() const {
        if (m_pump)
            m_pump();
    }

private:
    std::function<void()> m_pump;
};

} // namespace relvano::foundation
