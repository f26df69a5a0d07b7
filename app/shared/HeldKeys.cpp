/*
 * Sorts key events into presses and repeats by the keys still held and the last release.
 */
#include "app/shared/HeldKeys.h"

namespace corvinel {

bool HeldKeys::keyDown(int key, std::uint64_t time, bool markedRepeat)
{
    // Up at 180 and down at 180 for the same key is a repeat.
    const bool secondHalfOfARepeat = m_lastRelease && m_lastRelease->key == key && m_lastRelease->time == time;
    m_lastRelease.reset();
    if (markedRepeat || secondHalfOfARepeat)
        return false;
    m_pressed.insert(key);
    return true;
}

bool HeldKeys::keyUp(int key, std::uint64_t time, bool markedRepeat)
{
    if (markedRepeat) {
        m_lastRelease.reset();
        return false;
    }
    m_lastRelease = Release {key, time};
    return m_pressed.erase(key) != 0;
}

}  // namespace corvinel
