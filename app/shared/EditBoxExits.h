#pragma once

#include "app/shared/FormDesign.h"

#include <optional>

namespace corvinel {

// When an edit box counts as left, so that its text becomes the stored
// folder. The edit box that last had the focus in the window is left when
// the focus next moves to another control of the same window, even if the
// window was inactive in between (another program was in front, or the
// desktop never gave the window the focus and the person clicked a button
// at once). The focus going to another window, or to nothing, is no exit:
// the view does not report it, and the edit box is still the window's last.
class EditBoxExits {
public:
    // The focus moved to `control` of this window, from wherever it was.
    // Returns the edit box that this leaves, if any. Which controls are edit
    // boxes the design tells.
    std::optional<ControlId> focusMovedTo(ControlId control);
    // The edit box that the next move of the focus to another control
    // leaves, if any.
    std::optional<ControlId> lastEditBox() const { return m_lastEditBox; }

private:
    std::optional<ControlId> m_lastEditBox;
};

}  // namespace corvinel
