#pragma once

#include "app/shared/Clock.h"

#include <chrono>
#include <optional>

namespace corvinel {

// Decides whether a press of "Extract e-mail messages" starts a run.
//
// A run that empties the mailbox leaves its messages in the report files
// alone, and the next run sweeps those away. So a press that comes too soon
// after such a run would leave no report at all: the second click of a
// double-click, a burst of clicks or key repeats. Whether a run is going on
// is the form logic's to know (FormLogic): it asks here only between runs.
//
// After such a run, a press does nothing while it follows the previous press
// or the end of the run by less than the pause. The previous press may have
// been taken, dropped, or one that presses nothing by itself. The pause is
// the double-click interval, but never less than kShortestPause, however many
// presses come in a row. The first press after a pause that long runs.
//
// A press counts from the moment its mouse button or key went down, not from
// its release: a press held down is no later than the person made it.
//
// A run that did not empty the mailbox left nothing to lose: the next press
// runs at once.
class RunGuard {
public:
    using Clock = corvinel::Clock;

    // People click impatiently with gaps well past a short double-click
    // interval; a run right after one that emptied the mailbox could only
    // sweep away what that run wrote.
    static constexpr Clock::duration kShortestPause = std::chrono::seconds(1);

    // Takes a press, between runs, whose button or key went down at
    // `pressedAt`: true when it starts a run, as the class describes, which
    // ends the pause; false when it is dropped, which starts the pause anew.
    bool takePress(Clock::time_point pressedAt, Clock::duration doubleClickInterval);

    // A press at `pressedAt` that starts nothing by itself (the second click
    // of a double-click, as Windows reports it) still starts the pause anew.
    void notePress(Clock::time_point pressedAt);

    // Whether a press at `pressedAt` follows the end of a run that emptied
    // the mailbox, or the latest press since, by less than the pause.
    bool pauseCovers(Clock::time_point pressedAt, Clock::duration doubleClickInterval) const;

    // The run has ended, its late input handled, at `now`. `mailboxEmptied`
    // tells whether it emptied the mailbox (it succeeded, or it failed after
    // emptying).
    void runEnded(Clock::time_point now, bool mailboxEmptied);

private:
    // After a run that emptied the mailbox: the end of that run or the latest
    // press since, whichever came last.
    std::optional<Clock::time_point> m_lastPress;
};

}  // namespace corvinel
