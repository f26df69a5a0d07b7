#pragma once

#include "app/shared/ButtonKeys.h"
#include "app/shared/FormDesign.h"
#include "app/shared/PressStarts.h"

#include <cstdint>
#include <optional>

namespace corvinel {

// The presses of the window's buttons as both windows take them: what the
// keys that press a button do (ButtonKeys) and when each press went down
// (PressStarts). The view translates its toolkit's mouse and key events on
// its controls into these calls, does what keyEvent answers, and asks
// pressReported when a button reports its press.
class ButtonInput {
public:
    using Clock = PressStarts::Clock;

    // The left mouse button went down on `button`, or (none) anywhere else
    // in the window, at `at`: the first down of a click, neither the second
    // click of a double-click nor a held pointer coming back.
    void mouseWentDown(std::optional<ControlId> button, Clock::time_point at) { m_pressStarts.wentDown(button, at); }
    // `key` went down or up, stamped `time` by the input system (see
    // ButtonKeys::keyEvent) and made at `happenedAt`, on `button` with the
    // focus or (none) in an edit box or anywhere else in the window. Returns
    // what the view does with the event; the key of a press going down on a
    // button is where the press counts from.
    ButtonKeys::Action keyEvent(ButtonKeys::Key key, bool down, std::uint64_t time, bool markedRepeat,
                                std::optional<ControlId> button, Clock::time_point happenedAt);
    // `button` reports a press, handled at `now`: when it went down (see
    // PressStarts::pressReported).
    Clock::time_point pressReported(ControlId button, Clock::time_point now)
    {
        return m_pressStarts.pressReported(button, now);
    }

private:
    ButtonKeys m_keys;
    PressStarts m_pressStarts;
};

}  // namespace corvinel
