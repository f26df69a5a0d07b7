#pragma once

namespace corvinel {

// What the taskbar entry shows of a run.
enum class TaskbarProgress {
    None,     // no progress: no run, or the run has ended
    Normal,   // a run going on
    Error,    // a failed run whose error box is up
};

}  // namespace corvinel
