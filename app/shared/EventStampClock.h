#pragma once

#include "app/shared/Clock.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace corvinel {

// Places the input system's own stamp of an event (milliseconds on its own
// clock: the X server's time, a Win32 message's time) on the clock the
// PressPause reads, so that a press is timed when it was made, not when the
// window got round to it.
//
// The two clocks are tied by a reading of the input system's clock: its time,
// and a moment on the window's clock no later than the one it was read at (a
// round trip to the X server; GetTickCount() read after the window's clock).
// An event stamped S then happened at that moment plus S less the time read,
// which is never later than it happened, however late the reading or the
// event is handled. A stamp of 32 bits wraps after 49.7 days; the reading is
// taken anew often enough that the clocks' drift does not matter.
class EventStampClock {
public:
    using Clock = corvinel::Clock;

    // A stamp that would make an event older than this is no wait but a
    // stamp of another clock (an event a program stamped itself): it tells
    // nothing, as does one that would make the event later than its
    // handling.
    static constexpr std::chrono::milliseconds kLongestLag = std::chrono::minutes(10);

    // The input system's clock showed `stamp` when read at `readAt` or
    // later; it ties the clocks from now on, in place of any reading before.
    void clockRead(std::uint32_t stamp, Clock::time_point readAt);

    // When the event stamped `stamp`, handled at `handledAt`, happened on the
    // window's clock; none where it cannot be told: no reading of the input
    // system's clock yet (a clock that cannot be read, as Wayland's), a
    // stamp of 0 (none: X's CurrentTime, an event a program made without
    // one), or a stamp of another clock (see kLongestLag).
    std::optional<Clock::time_point> happenedAt(std::uint32_t stamp, Clock::time_point handledAt) const;

private:
    // The reading that ties the clocks.
    struct Tie {
        std::uint32_t stamp;
        Clock::time_point readAt;
    };
    std::optional<Tie> m_tie;
};

}  // namespace corvinel
