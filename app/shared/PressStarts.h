#pragma once

#include "app/shared/FormDesign.h"
#include "app/shared/Clock.h"

#include <optional>
#include <utility>

namespace corvinel {

// When the press a button reports went down. A button reports its press when
// its mouse button or key comes up (a click, Space), when its key goes down
// (Return), or when a program presses it; the press counts from the moment
// its mouse button or key first went down on the button, by that event's own
// stamp (see EventStampClock). However often a held pointer leaves the button
// and comes back, and however a held key repeats, it is one press: the view
// feeds only the first down of each press, never the pointer's coming back
// nor a repeat (see HeldKeys), through ButtonInput.
class PressStarts {
public:
    using Clock = corvinel::Clock;

    // The mouse button or a key that presses went down on `button` at `at`,
    // or (no button) anywhere else in the window.
    void wentDown(std::optional<ControlId> button, Clock::time_point at);
    // `button` reports a press, handled at `now`. Returns when it went down:
    // at the last down on it that no report has taken yet, else `now` (a
    // press a program made, without any mouse button or key).
    Clock::time_point pressReported(ControlId button, Clock::time_point now);

private:
    std::optional<std::pair<ControlId, Clock::time_point>> m_down;
};

}  // namespace corvinel
