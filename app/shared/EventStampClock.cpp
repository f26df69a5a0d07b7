#include "app/shared/EventStampClock.h"

namespace corvinel {

void EventStampClock::clockRead(std::uint32_t stamp, Clock::time_point readAt)
{
    m_tie = Tie {stamp, readAt};
}

std::optional<EventStampClock::Clock::time_point> EventStampClock::happenedAt(std::uint32_t stamp,
                                                                              Clock::time_point handledAt) const
{
    using std::chrono::milliseconds;
    if (stamp == 0 || !m_tie)
        return std::nullopt;
    const milliseconds sinceTie = std::chrono::duration_cast<milliseconds>(handledAt - m_tie->readAt);
    // How long the event waited: the time between the reading and the
    // handling less the time between their stamps, both taken modulo 2^32 so
    // that a wrap of the stamps between them, or a gap of any length, comes
    // out right; read as a signed 32-bit number.
    const std::uint32_t modulo =
        static_cast<std::uint32_t>(sinceTie.count()) - static_cast<std::uint32_t>(stamp - m_tie->stamp);
    const auto lag =
        milliseconds(modulo < 0x80000000u ? std::int64_t(modulo) : std::int64_t(modulo) - (std::int64_t(1) << 32));
    if (lag < milliseconds(0) || lag > kLongestLag)
        return std::nullopt;
    return handledAt - lag;
}

}  // namespace corvinel
