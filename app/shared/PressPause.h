#pragma once

#include "app/shared/Clock.h"

#include <chrono>
#include <optional>

namespace corvinel {

class FolderPause;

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
//
// The pause belongs to the report folder, not to one copy of the program:
// given the folder's pause (FolderPause), a press is also held by a run on
// the same folder in another copy, ended or not, and a held press holds
// every copy's next press the same way.
class PressPause {
public:
    using Clock = corvinel::Clock;

    // People click impatiently with gaps well past a short double-click
    // interval; a run right after one that emptied the mailbox could only
    // sweep away what that run wrote.
    static constexpr Clock::duration kShortestPause = std::chrono::seconds(1);

    // The pause for a system's double-click interval.
    static Clock::duration pauseFor(Clock::duration doubleClickInterval);

    // Takes a press, between runs, whose button or key went down at
    // `pressedAt`: true when it starts a run, as the class describes, which
    // ends the pause; false when it is dropped, which starts the pause anew,
    // the folder's too. `folderPause`, when given, is the pause of the report
    // folder the run would work in.
    bool takePress(Clock::time_point pressedAt, Clock::duration doubleClickInterval,
                   FolderPause* folderPause = nullptr);

    // A press at `pressedAt` that starts nothing by itself (the second click
    // of a double-click, as Windows reports it) still starts the pause anew,
    // the folder's too when given.
    void notePress(Clock::time_point pressedAt, FolderPause* folderPause = nullptr);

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
