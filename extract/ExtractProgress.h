#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

namespace corvinel {

// How far a run has come, for a window that shows it while the run goes on.
// The run alone writes the counters; any thread may read them at any time.
struct ExtractProgress {
    // Report files written so far by this run.
    std::atomic<std::uint64_t> reportsWritten {0};
    // Bytes of the mailbox read so far, and its size when it was opened.
    std::atomic<std::uint64_t> mailboxBytesRead {0};
    std::atomic<std::uint64_t> mailboxSize {0};
};

// What the caller may ask of a run while it goes on from another thread: a
// stop, and the progress counters kept up to date. Either may be null.
struct RunWatch {
    const std::atomic<bool>* stopRequested = nullptr;
    ExtractProgress* progress = nullptr;

    bool stopRequestedNow() const { return stopRequested && stopRequested->load(std::memory_order_relaxed); }
};

// A run that stopped because a stop was asked for ends with this: the report
// files it wrote have been removed again, and the mailbox and its table of
// contents were not touched.
class ExtractStopped : public std::exception {
public:
    const char* what() const noexcept override { return "the extraction was stopped"; }
};

}  // namespace corvinel
