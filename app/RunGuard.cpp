#include "app/RunGuard.h"

namespace corvinel {

bool RunGuard::startRun(Clock::time_point now, Clock::duration doubleClickInterval)
{
    if (m_running)
        return false;
    // The same test as the toolkit's own for a double-click: closer than the
    // interval.
    if (m_lastRunEnded && now - *m_lastRunEnded < doubleClickInterval)
        return false;
    m_running = true;
    return true;
}

void RunGuard::runEnded(Clock::time_point now)
{
    m_running = false;
    m_lastRunEnded = now;
}

}  // namespace corvinel
