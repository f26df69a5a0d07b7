#pragma once

#include <atomic>
#include <cstdint>

namespace corvinel {

// How far a run of the Extract action has come, for a window that shows it
// while the run goes on. The run alone writes the counters; any thread may
// read them at any time.
struct ExtractProgress {
    // Report files of this run on disk: they rise as the split writes them,
    // and fall again while a stopped run removes them.
    std::atomic<std::uint64_t> reportsOnDisk {0};
    // Bytes of the mailbox read so far, and its size when it was opened.
    // While a stopped run removes its reports, the bytes read fall back in
    // step with them.
    std::atomic<std::uint64_t> mailboxBytesRead {0};
    std::atomic<std::uint64_t> mailboxSize {0};
};

// What a run of the Extract action has settled of its end before it ends, so
// that a run that fails afterwards is still told truly. The run alone writes
// it; any thread may read it at any time.
struct ExtractOutcome {
    // Set once the split is done (or no mailbox was found), with the run's
    // count of messages in messageCount: it stands whatever the reset does.
    std::atomic<bool> countKnown {false};
    std::atomic<std::uint64_t> messageCount {0};
    // Set just before a mailbox that holds bytes is emptied: from then on the
    // run has emptied it, even if it fails.
    std::atomic<bool> emptyingBegun {false};
};

}  // namespace corvinel
