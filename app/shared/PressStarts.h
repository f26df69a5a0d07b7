#pragma once

#include "app/shared/Clock.h"
#include "app/shared/FormDesign.h"

#include <optional>
#include <utility>

namespace corvinel {

// When the press a button reports went down. A button reports its press when
// its mouse button or key comes up (a click, Space), when its key goes down
// (Return), or when a program presses it; the press counts from the moment
// its mouse button or key first went down on the button, or, for a press a
// program makes, from when the button went down for it. However often a held
// pointer leaves the button and comes back, and however a held key repeats,
// it is one press: the view feeds only the first down of each press, never
// the pointer's coming back nor a repeat (see HeldKeys), through ButtonInput.
class PressStarts {
public:
    using Clock = corvinel::Clock;

    // The mouse button or a key that presses went down on `button` at `at`,
    // or (no button) anywhere else in the window.
    void wentDown(std::optional<ControlId> button, Clock::time_point at);
    // `button` went down at `at` without a mouse button or key (a program's
    // press action): noted unless a down on it waits already, which this is
    // part of (a held pointer that comes back over the button).
    void wentDownByItself(ControlId button, Clock::time_point at);
    // `button` reports a press. Returns when it went down: at the last down
    // on it that no report has taken yet; none for a press a program made
    // at once, without any down.
    std::optional<Clock::time_point> pressReported(ControlId button);

private:
    std::optional<std::pair<ControlId, Clock::time_point>> m_down;
};

}  // namespace corvinel
