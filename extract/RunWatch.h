#pragma once

#include "extract/ExtractProgress.h"

#include <atomic>

namespace corvinel {

// What the caller may ask of a run while it goes on from another thread: a
// stop, and the progress counters kept up to date. Either may be null.
struct RunWatch {
    const std::atomic<bool>* stopRequested = nullptr;
    ExtractProgress* progress = nullptr;

    bool stopRequestedNow() const { return stopRequested && stopRequested->load(std::memory_order_relaxed); }
};

}  // namespace corvinel
