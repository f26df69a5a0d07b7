#include "app/shared/ButtonInput.h"

namespace corvinel {

ButtonInput::Clock::time_point ButtonInput::madeAt(std::uint64_t stamp, Clock::time_point handledAt) const
{
    if (const std::optional<Clock::time_point> stamped =
            m_stamps.happenedAt(static_cast<std::uint32_t>(stamp), handledAt))
        return *stamped;
    return m_beat.readyAt(handledAt);
}

void ButtonInput::mouseWentDown(std::optional<ControlId> button, std::uint64_t stamp, Clock::time_point handledAt)
{
    m_pressStarts.wentDown(button, madeAt(stamp, handledAt));
}

ButtonKeys::Action ButtonInput::keyEvent(ButtonKeys::Key key, bool down, std::uint64_t stamp, bool markedRepeat,
                                         std::optional<ControlId> button, Clock::time_point handledAt)
{
    const ButtonKeys::Verdict verdict = m_keys.keyEvent(key, down, stamp, markedRepeat, button.has_value());
    if (verdict.pressWentDown)
        m_pressStarts.wentDown(button, madeAt(stamp, handledAt));
    return verdict.action;
}

void ButtonInput::buttonWentDown(ControlId button, Clock::time_point handledAt)
{
    m_pressStarts.wentDownByItself(button, m_beat.readyAt(handledAt));
}

ButtonInput::Clock::time_point ButtonInput::pressReported(ControlId button, std::uint64_t stamp,
                                                          Clock::time_point handledAt)
{
    if (const std::optional<Clock::time_point> down = m_pressStarts.pressReported(button))
        return *down;
    return madeAt(stamp, handledAt);
}

}  // namespace corvinel
