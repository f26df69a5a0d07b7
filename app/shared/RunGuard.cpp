#include "app/shared/RunGuard.h"

namespace corvinel {

bool RunGuard::startRun(Clock::time_point now, Clock::duration doubleClickInterval)
{
    if (m_running)
        return false;
    // The same test as the toolkit's own for a double-click: closer than the
    // interval. The presses a run's end dropped came before that end.
    if (m_lastPress && now - *m_lastPress < doubleClickInterval) {
        if (now > *m_lastPress)
            m_lastPress = now;
        return false;
    }
    m_lastPress.reset();
    m_running = true;
    return true;
}

void RunGuard::runEnded(Clock::time_point now, bool mailboxEmptied)
{
    m_running = false;
    if (mailboxEmptied)
        m_lastPress = now;
    else
        m_lastPress.reset();
}

}  // namespace corvinel
