#pragma once

#include <chrono>
#include <optional>

namespace corvinel {

// Decides whether a click on "Extract e-mail messages" starts a run. A run
// empties the mailbox and the next one sweeps the report files of the run
// before, so a click that the person made while a run was going on (it is
// only handled once the run has ended) and the second click of a double-click
// would leave no report at all. Such clicks do nothing; a deliberate click
// later runs as always.
class RunGuard {
public:
    using Clock = std::chrono::steady_clock;

    // True when a click at `now` starts a run: no run is going on, and at
    // least `doubleClickInterval` has passed since the last run ended. The
    // run then counts as going on until runEnded().
    bool startRun(Clock::time_point now, Clock::duration doubleClickInterval);

    // The run has ended, its late input handled, at `now`.
    void runEnded(Clock::time_point now);

    // While a run is going on, input to the window is dropped.
    bool running() const { return m_running; }

private:
    bool m_running = false;
    std::optional<Clock::time_point> m_lastRunEnded;
};

}  // namespace corvinel
