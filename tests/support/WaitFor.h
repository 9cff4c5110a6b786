// Waiting on the event loop in tests that drive sockets and processes.
#pragma once

#include <functional>

namespace relvano::testing {

// Runs the event loop until the condition holds; false when it still does not after the timeout.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace relvano::testing
