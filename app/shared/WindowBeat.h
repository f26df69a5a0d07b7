#pragma once

#include "app/shared/Clock.h"

#include <chrono>
#include <optional>

namespace corvinel {

// When the window was last seen ready for input, for a press that carries no
// stamp of its own (an accessible press action, a message another program
// sends) or one on a clock that cannot be read (Wayland's).
//
// While presses can be held back the window keeps a beat, a timer of
// kInterval, which its event loop handles among its input. A beat shows that
// the loop turned: whatever input was made before the beat before it has been
// handled by then. So a press handled now was made no earlier than the beat
// before the last one. A stall of the program holds the beat back and shows
// as a gap between two beats; a press made during it, handled after the late
// beat that ends it, counts from the gap's start, the beat before the late
// one, however long the stall lasted.
class WindowBeat {
public:
    using Clock = corvinel::Clock;

    static constexpr std::chrono::milliseconds kInterval {100};

    // The beat starts at `now`, while the window handles an event; the
    // moment it was last seen ready stays until the next beat moves it.
    void started(Clock::time_point now);
    // A beat of the window, handled at `now`.
    void beat(Clock::time_point now);
    // The last moment the window was seen ready for input before
    // `handledAt`: the beat before the last one, or, before the first
    // beat, `handledAt`.
    Clock::time_point readyAt(Clock::time_point handledAt) const;

private:
    std::optional<Clock::time_point> m_lastBeat;
    std::optional<Clock::time_point> m_readyAt;
};

}  // namespace corvinel
