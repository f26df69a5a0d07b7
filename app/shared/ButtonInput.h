#pragma once

#include "app/shared/ButtonKeys.h"
#include "app/shared/EventStampClock.h"
#include "app/shared/FormDesign.h"
#include "app/shared/PressStarts.h"
#include "app/shared/WindowBeat.h"

#include <cstdint>
#include <optional>

namespace corvinel {

// The presses of the window's buttons as both windows take them: what the
// keys that press a button do (ButtonKeys), when each press went down
// (PressStarts), and the earliest moment each input event can have been made.
// That moment is the event's own stamp on the input system's clock, where
// the window has read that clock (EventStampClock); for an event without a
// stamp, or one that the clock read cannot place, the last moment the window
// was seen ready for input before it handled the event (WindowBeat). Never
// later: a press made within the pause stays within it however late a stall
// lets the window handle it.
//
// The view reads the input system's clock where it can (inputClockRead),
// keeps the beat while presses can be held back (beatStarted, beat), turns
// its toolkit's mouse and key events on its controls into these calls, does
// what keyEvent answers, and asks pressReported when a button reports its
// press. A stamp of 0 is none; stamps of more than 32 bits are taken modulo
// 2^32.
class ButtonInput {
public:
    using Clock = PressStarts::Clock;

    // The input system's clock showed `stamp` when read at `readAt` or later
    // (see EventStampClock::clockRead).
    void inputClockRead(std::uint32_t stamp, Clock::time_point readAt) { m_stamps.clockRead(stamp, readAt); }
    // The window's beat starts at `now`, and beats at `now` (see WindowBeat).
    void beatStarted(Clock::time_point now) { m_beat.started(now); }
    void beat(Clock::time_point now) { m_beat.beat(now); }
    // The last moment the window was seen ready for input before `now`.
    Clock::time_point readyAt(Clock::time_point now) const { return m_beat.readyAt(now); }

    // The earliest moment an event stamped `stamp` and handled at
    // `handledAt` can have been made, as the class describes.
    Clock::time_point madeAt(std::uint64_t stamp, Clock::time_point handledAt) const;

    // The left mouse button went down on `button`, or (none) anywhere else
    // in the window, by an event stamped `stamp` and handled at `handledAt`:
    // the first down of a click, neither the second click of a double-click
    // nor a held pointer coming back.
    void mouseWentDown(std::optional<ControlId> button, std::uint64_t stamp, Clock::time_point handledAt);
    // `key` went down or up, stamped `stamp` (see ButtonKeys::keyEvent) and
    // handled at `handledAt`, on `button` with the focus or (none) in an
    // edit box or anywhere else in the window. Returns what the view does
    // with the event; the key of a press going down on a button is where the
    // press counts from.
    ButtonKeys::Action keyEvent(ButtonKeys::Key key, bool down, std::uint64_t stamp, bool markedRepeat,
                                std::optional<ControlId> button, Clock::time_point handledAt);
    // `button` went down by itself, handled at `handledAt`: a program's
    // press action, without a mouse button or key (see
    // PressStarts::wentDownByItself).
    void buttonWentDown(ControlId button, Clock::time_point handledAt);
    // `button` reports a press by a message or event stamped `stamp` (0 for
    // none), handled at `handledAt`. Returns when it went down: at its
    // down, else at the earliest moment the report can have been made.
    Clock::time_point pressReported(ControlId button, std::uint64_t stamp, Clock::time_point handledAt);

private:
    ButtonKeys m_keys;
    PressStarts m_pressStarts;
    EventStampClock m_stamps;
    WindowBeat m_beat;
};

}  // namespace corvinel
