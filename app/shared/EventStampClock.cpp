#include "app/shared/EventStampClock.h"

namespace corvinel {

EventStampClock::Clock::time_point EventStampClock::happenedAt(std::uint32_t stamp, Clock::time_point handledAt)
{
    using std::chrono::milliseconds;
    if (stamp == 0)
        return handledAt;
    if (m_tie) {
        const milliseconds sinceTie = std::chrono::duration_cast<milliseconds>(handledAt - m_tie->handledAt);
        // How much longer this event waited than the tie did: the time
        // between their handlings less the time between their stamps, both
        // taken modulo 2^32 so that a wrap of the stamps between them, or a
        // gap of any length, comes out right.
        const std::uint32_t modulo =
            static_cast<std::uint32_t>(sinceTie.count()) - static_cast<std::uint32_t>(stamp - m_tie->stamp);
        // Read as a signed 32-bit number: an event may also have waited less.
        const auto waitedLonger = milliseconds(modulo < 0x80000000u ? std::int64_t(modulo)
                                                                    : std::int64_t(modulo) - (std::int64_t(1) << 32));
        const milliseconds drift = sinceTie / kDriftDivisor;
        if (waitedLonger > drift && waitedLonger <= kLongestLag)
            return handledAt - (waitedLonger - drift);
    }
    // The first event, one that waited no longer than the tie (but for the
    // drift allowed), or one stamped on another clock: it counts when it is
    // handled, and ties the clocks from now on.
    m_tie = Tie {stamp, handledAt};
    return handledAt;
}

}  // namespace corvinel
