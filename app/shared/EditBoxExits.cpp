#include "app/shared/EditBoxExits.h"

namespace corvinel {

std::optional<ControlId> EditBoxExits::focusMovedTo(ControlId control)
{
    if (control == m_lastEditBox)
        return std::nullopt;
    const std::optional<ControlId> left = m_lastEditBox;
    const bool isEditBox = controlDesign(control).kind == ControlKind::EditBox;
    m_lastEditBox = isEditBox ? std::optional<ControlId>(control) : std::nullopt;
    return left;
}

}  // namespace corvinel
