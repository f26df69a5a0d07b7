#pragma once

#include <chrono>

namespace corvinel {

// The clock the window's rules read: when a press went down, when a run
// ended, how long the pause after it lasts. Steady, so that a change of the
// system's time moves none of them.
using Clock = std::chrono::steady_clock;

}  // namespace corvinel
