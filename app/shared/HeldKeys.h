#pragma once

#include <cstdint>
#include <optional>
#include <set>

namespace corvinel {

// Tells a key's own press from the repeats of a key held down, so that a key
// held on a button presses it once. Window systems report the repeats in one
// of two ways: as further key-downs marked as repeats (Qt's isAutoRepeat,
// bit 30 of a Win32 WM_KEYDOWN), or, on X11 without detectable auto-repeat,
// as a release followed by a new press with the same event time. A person's
// own release and press never share an event time.
//
// The view feeds it every down and up of the keys that press a button, in
// the order they come, and handles only those it takes. A held key is then
// pressed down once and let go once: the first release of the second form
// counts as the person's (a key that presses on release presses then), and
// what follows until the next press of their own is dropped.
class HeldKeys {
public:
    // `key` went down at `time` (the event's time in milliseconds);
    // `markedRepeat` when the system marks it as a repeat. True when this is
    // a press of its own, false for a repeat.
    bool keyDown(int key, std::uint64_t time, bool markedRepeat);
    // `key` went up at `time`. True when this ends a press that keyDown took;
    // false for the release of a repeat, or one marked as a repeat.
    bool keyUp(int key, std::uint64_t time, bool markedRepeat);

private:
    struct Release {
        int key;
        std::uint64_t time;
    };
    // The keys whose last down was taken and not yet ended by an up.
    std::set<int> m_pressed;
    // The last event fed in, when it was an up.
    std::optional<Release> m_lastRelease;
};

}  // namespace corvinel
