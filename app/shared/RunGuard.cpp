#include "app/shared/RunGuard.h"

#include <algorithm>

namespace corvinel {

bool RunGuard::takePress(Clock::time_point pressedAt, Clock::duration doubleClickInterval)
{
    // The same test as the toolkit's own for a double-click: closer than the
    // pause.
    if (pauseCovers(pressedAt, doubleClickInterval)) {
        notePress(pressedAt);
        return false;
    }
    m_lastPress.reset();
    return true;
}

bool RunGuard::pauseCovers(Clock::time_point pressedAt, Clock::duration doubleClickInterval) const
{
    return m_lastPress && pressedAt - *m_lastPress < std::max(doubleClickInterval, kShortestPause);
}

void RunGuard::notePress(Clock::time_point pressedAt)
{
    // Only a run that emptied the mailbox left reports a press could sweep.
    // A press that went down before the run ended, or before a later press,
    // moves the pause no further.
    if (m_lastPress && pressedAt > *m_lastPress)
        m_lastPress = pressedAt;
}

void RunGuard::runEnded(Clock::time_point now, bool mailboxEmptied)
{
    if (mailboxEmptied)
        m_lastPress = now;
    else
        m_lastPress.reset();
}

}  // namespace corvinel
