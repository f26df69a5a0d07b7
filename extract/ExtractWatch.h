#pragma once

#include "extract/ExtractProgress.h"

#include <atomic>

namespace corvinel {

// What the caller may ask of a run while it goes on from another thread: a
// stop, the progress counters kept up to date, and what the run has settled
// of its end. Any of them may be null.
struct ExtractWatch {
    const std::atomic<bool>* stopRequested = nullptr;
    ExtractProgress* progress = nullptr;
    ExtractOutcome* outcome = nullptr;

    bool stopRequestedNow() const { return stopRequested && stopRequested->load(std::memory_order_relaxed); }
};

}  // namespace corvinel
