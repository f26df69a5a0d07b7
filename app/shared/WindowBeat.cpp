#include "app/shared/WindowBeat.h"

#include <algorithm>

namespace corvinel {

void WindowBeat::started(Clock::time_point now)
{
    m_lastBeat = now;
    if (!m_readyAt)
        m_readyAt = now;
}

void WindowBeat::beat(Clock::time_point now)
{
    // A late beat, after a stall, shows nothing of the stall itself: input
    // made during it may still wait behind this beat. The beat before it,
    // before the stall, is the last moment the window was seen ready.
    m_readyAt = m_lastBeat.value_or(now);
    m_lastBeat = now;
}

WindowBeat::Clock::time_point WindowBeat::readyAt(Clock::time_point handledAt) const
{
    return m_readyAt ? std::min(*m_readyAt, handledAt) : handledAt;
}

}  // namespace corvinel
