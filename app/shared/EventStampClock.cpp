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
        const auto waitedLonger = milliseconds(static_cast<std::int32_t>(
            static_cast<std::uint32_t>(sinceTie.count()) - static_cast<std::uint32_t>(stamp - m_tie->stamp)));
        const milliseconds drift = sinceTie / kDriftDivisor;
        if (waitedLonger > drift && waitedLonger <= kLongestLag)
            return handledAt - (waitedLonger - drift);
    }
    // This event waited no longer than the tie (give or take the drift): it
    // ties the clocks from now on.
    m_tie = Tie {stamp, handledAt};
    return handledAt;
}

}  // namespace corvinel
