#pragma once

#include "app/shared/Clock.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace corvinel {

// Turns the input system's own stamp of an event (milliseconds on its own
// clock: the X server's time, the Wayland compositor's, a Win32 message's
// time) into a time on the clock the RunGuard reads, so that a press is timed
// when it went down, not when the window got round to it.
//
// The two clocks differ by an unknown offset, and a stamp of 32 bits wraps
// after 49.7 days. The event handled with the least lag ties them: every
// other event is placed as much earlier than its handling as it waited longer
// than that one. An event never counts as later than its handling, so a stall
// of the first event, or an event stamped on some other clock, only costs the
// correction for that event, never a press timed later than it was handled.
class EventStampClock {
public:
    using Clock = corvinel::Clock;

    // A lag longer than this is no wait but another clock (an event a
    // program stamped itself): the event counts as made when it was handled,
    // and it ties the clocks anew.
    static constexpr std::chrono::milliseconds kLongestLag = std::chrono::minutes(10);
    // How far the input system's clock may fall behind the steady one: the
    // tie of the clocks gives up a millisecond of its correction for every
    // ten seconds it is old, so that a slower clock is followed.
    static constexpr int kDriftDivisor = 10000;

    // The event stamped `stamp` is handled at `handledAt`: when it happened,
    // on the steady clock. A stamp of 0 is none (X's CurrentTime, an event a
    // program made without one): the event happened when it is handled.
    Clock::time_point happenedAt(std::uint32_t stamp, Clock::time_point handledAt);

private:
    // The event that ties the clocks: its stamp and when it was handled.
    struct Tie {
        std::uint32_t stamp;
        Clock::time_point handledAt;
    };
    std::optional<Tie> m_tie;
};

}  // namespace corvinel
