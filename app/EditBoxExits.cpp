/*
 * Reports an edit box as left when the focus reaches another control.
 */
#include "app/EditBoxExits.h"

namespace corvinel {

std::optional<FocusControl> EditBoxExits::focusMovedTo(FocusControl control)
{
    if (control == m_lastEditBox)
        return std::nullopt;
    const std::optional<FocusControl> left = m_lastEditBox;
    const bool isEditBox = control == FocusControl::MailboxEditBox || control == FocusControl::ReportEditBox;
    // A button clears the memory, so each exit is reported only once.
    m_lastEditBox = isEditBox ? std::optional<FocusControl>(control) : std::nullopt;
    return left;
}

}  // namespace corvinel
