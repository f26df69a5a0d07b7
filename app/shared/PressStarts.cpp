#include "app/shared/PressStarts.h"

namespace corvinel {

void PressStarts::wentDown(std::optional<ControlId> button, Clock::time_point at)
{
    if (button)
        m_down.emplace(*button, at);
    else
        m_down.reset();
}

PressStarts::Clock::time_point PressStarts::pressReported(ControlId button, Clock::time_point now)
{
    const std::optional<std::pair<ControlId, Clock::time_point>> down = std::exchange(m_down, std::nullopt);
    return down && down->first == button ? down->second : now;
}

}  // namespace corvinel
