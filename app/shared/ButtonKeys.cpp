#include "app/shared/ButtonKeys.h"

namespace corvinel {

ButtonKeys::Verdict ButtonKeys::keyEvent(Key key, bool down, std::uint64_t time, bool markedRepeat, bool onButton)
{
    if (!onButton)
        return {key == Key::Return ? Action::Drop : Action::Deliver, false};
    const int code = static_cast<int>(key);
    const bool taken = down ? m_heldKeys.keyDown(code, time, markedRepeat) : m_heldKeys.keyUp(code, time, markedRepeat);
    if (!taken)
        return {Action::Drop, false};
    if (key == Key::Return)
        return {down ? Action::Press : Action::Drop, down};
    return {Action::Deliver, down};
}

}  // namespace corvinel
