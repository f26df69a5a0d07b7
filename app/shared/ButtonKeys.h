#pragma once

#include "app/shared/HeldKeys.h"

#include <cstdint>

namespace corvinel {

// What a key that presses buttons does, as both windows have it: Space on a
// focused button presses it when the key comes up (the button does that
// itself), Return and Enter press it when they go down, and in an edit box
// Return presses nothing while Space types. A key held down presses once,
// however its repeats come (see HeldKeys): the repeats and their releases
// reach nothing. The view's key events reach it through ButtonInput, which
// answers what the view does with each.
class ButtonKeys {
public:
    enum class Key {
        Space,
        Return,  // and Enter
    };
    enum class Action {
        Deliver,  // the event goes on to the control as usual
        Drop,     // the event reaches nothing
        Press,    // the focused button is pressed now; the event reaches nothing else
    };
    struct Verdict {
        Action action;
        // The key of a press went down with this event: the press counts
        // from here (see PressStarts).
        bool pressWentDown;
    };

    // `key` went down or up at `time` (the event's time in milliseconds),
    // `markedRepeat` when the system marks it as a repeat, on a focused
    // button or (`onButton` false) an edit box, or the window itself while
    // its controls are greyed out.
    Verdict keyEvent(Key key, bool down, std::uint64_t time, bool markedRepeat, bool onButton);

private:
    HeldKeys m_heldKeys;
};

}  // namespace corvinel
