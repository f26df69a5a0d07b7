/*
 * Holds at most one waiting down, which the next report uses up whichever button it names.
 */
#include "app/shared/PressStarts.h"

namespace corvinel {

void PressStarts::wentDown(std::optional<ControlId> button, Clock::time_point at)
{
    if (button)
        m_down.emplace(*button, at);
    else
        m_down.reset();
}

void PressStarts::wentDownByItself(ControlId button, Clock::time_point at)
{
    // A down waiting on this button keeps its earlier time; one on another button is replaced.
    if (!m_down || m_down->first != button)
        m_down.emplace(button, at);
}

std::optional<PressStarts::Clock::time_point> PressStarts::pressReported(ControlId button)
{
    const std::optional<std::pair<ControlId, Clock::time_point>> down = std::exchange(m_down, std::nullopt);
    if (down && down->first == button)
        return down->second;
    return std::nullopt;
}

}  // namespace corvinel
