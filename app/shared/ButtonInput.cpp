#include "app/shared/ButtonInput.h"

namespace corvinel {

ButtonKeys::Action ButtonInput::keyEvent(ButtonKeys::Key key, bool down, std::uint64_t time, bool markedRepeat,
                                         std::optional<ControlId> button, Clock::time_point happenedAt)
{
    const ButtonKeys::Verdict verdict = m_keys.keyEvent(key, down, time, markedRepeat, button.has_value());
    if (verdict.pressWentDown)
        m_pressStarts.wentDown(button, happenedAt);
    return verdict.action;
}

}  // namespace corvinel
