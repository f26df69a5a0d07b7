#include "app/shared/PressPause.h"
#include "app/shared/FolderPause.h"

#include <algorithm>

namespace corvinel {

PressPause::Clock::duration PressPause::pauseFor(Clock::duration doubleClickInterval)
{
    return std::max(doubleClickInterval, kShortestPause);
}

bool PressPause::takePress(Clock::time_point pressedAt, Clock::duration doubleClickInterval, FolderPause* folderPause)
{
    // The same test as the toolkit's own for a double-click: closer than the
    // pause.
    bool held = pauseCovers(pressedAt, doubleClickInterval);
    if (folderPause)
        held = folderPause->pressHeld(pressedAt, held);
    if (held) {
        notePress(pressedAt);
        return false;
    }
    m_lastPress.reset();
    return true;
}

bool PressPause::pauseCovers(Clock::time_point pressedAt, Clock::duration doubleClickInterval) const
{
    return m_lastPress && pressedAt - *m_lastPress < pauseFor(doubleClickInterval);
}

void PressPause::notePress(Clock::time_point pressedAt, FolderPause* folderPause)
{
    if (folderPause)
        folderPause->pressHeld(pressedAt, m_lastPress.has_value());
    // Only a run that emptied the mailbox left reports a press could sweep.
    // A press that went down before the run ended, or before a later press,
    // moves the pause no further.
    if (m_lastPress && pressedAt > *m_lastPress)
        m_lastPress = pressedAt;
}

void PressPause::runEnded(Clock::time_point now, bool mailboxEmptied)
{
    if (mailboxEmptied)
        m_lastPress = now;
    else
        m_lastPress.reset();
}

}  // namespace corvinel
