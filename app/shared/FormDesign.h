#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace corvinel {

// The controls of Form1, in the order in which they are created.
enum class ControlId {
    lblNoWarranty1,
    lblNoWarranty2,
    lblEudoraSpamMailboxLocation,
    lblSpamcopReportingFileLocation,
    lblAuthor,
    lblMessageCount,
    btnExtractEmailMessages,
    btnExit,
    eEudoraSpamMailboxLocation,
    eSpamcopReportingFileLocation,
};

enum class ControlKind { Label, Button, EditBox };

// A rectangle in pixels at 96 pixels per inch.
struct DesignRect {
    int left;
    int top;
    int width;
    int height;
};

// One control of the window: its name, kind, place and size in the window's
// client area, its caption (label, button) or text (edit box), and its place
// in the tab order, counted from 0, for the controls that take the focus.
struct ControlDesign {
    ControlId id;
    std::string_view name;
    ControlKind kind;
    DesignRect geometry;
    std::string_view caption;
    std::optional<int> tabOrder;
};

// The window itself: its name, its place on the screen, its outer size (frame
// and title bar included), its caption until the start-up puts the version in
// it, its font, and its client area: the outer size within the frame the
// design was drawn with (a 4-pixel sizing border and a 19-pixel title bar),
// which a window that sizes itself from its client area keeps whatever frame
// the system draws.
struct WindowDesign {
    std::string_view name;
    int left;
    int top;
    int outerWidth;
    int outerHeight;
    std::string_view caption;
    std::string_view fontFamily;
    int fontPixelHeight;
    int clientWidth;
    int clientHeight;
};

inline constexpr WindowDesign kWindowDesign = {
    "Form1", 219, 149, 362, 273, "Corvinel", "MS Sans Serif", 10, 362 - 2 * 4, 273 - 19 - 2 * 4};

// Every control of the window, in the order of creation. The captions are
// plain ASCII.
inline constexpr std::array<ControlDesign, 10> kControlDesigns = {{
    {ControlId::lblNoWarranty1, "lblNoWarranty1", ControlKind::Label, {13, 20, 269, 13}, "", std::nullopt},
    {ControlId::lblNoWarranty2, "lblNoWarranty2", ControlKind::Label, {13, 35, 274, 13}, "", std::nullopt},
    {ControlId::lblEudoraSpamMailboxLocation, "lblEudoraSpamMailboxLocation", ControlKind::Label, {13, 65, 218, 13},
     "Eudora Spam Mailbox Location (note trailing \\)", std::nullopt},
    {ControlId::lblSpamcopReportingFileLocation, "lblSpamcopReportingFileLocation", ControlKind::Label,
     {13, 111, 228, 13}, "Spamcop Reporting File Location (note trailing \\)", std::nullopt},
    {ControlId::lblAuthor, "lblAuthor", ControlKind::Label, {13, 215, 132, 13}, "Author: Ostrevan", std::nullopt},
    {ControlId::lblMessageCount, "lblMessageCount", ControlKind::Label, {195, 158, 91, 13}, "Message count = 0",
     std::nullopt},
    {ControlId::btnExtractEmailMessages, "btnExtractEmailMessages", ControlKind::Button, {13, 154, 157, 20},
     "Extract e-mail messages", 2},
    {ControlId::btnExit, "btnExit", ControlKind::Button, {13, 180, 61, 20}, "Exit", 3},
    {ControlId::eEudoraSpamMailboxLocation, "eEudoraSpamMailboxLocation", ControlKind::EditBox, {13, 83, 306, 24},
     "C:\\Eudora\\", 0},
    {ControlId::eSpamcopReportingFileLocation, "eSpamcopReportingFileLocation", ControlKind::EditBox,
     {13, 127, 306, 24}, "C:\\Eudora\\", 1},
}};

// The design of one control.
const ControlDesign& controlDesign(ControlId id);

// The controls that take the focus, in tab order; the first has the focus
// when the window opens.
constexpr std::array<ControlId, 4> tabOrder()
{
    std::array<ControlId, 4> order {};
    for (const ControlDesign& design : kControlDesigns)
        if (design.tabOrder)
            order.at(static_cast<std::size_t>(*design.tabOrder)) = design.id;
    return order;
}

// The control of the design that `handle` stands for, among `handles`: a
// view's handles of its native controls, in the order of the design's ids.
// None for a null handle (a view's handles are null before its controls are
// made) or one that is no control of the design. Only the type of a handle
// is the toolkit's.
template <class Handle, class Sought>
std::optional<ControlId> controlWithHandle(const std::array<Handle, kControlDesigns.size()>& handles, Sought handle)
{
    if (!handle)
        return std::nullopt;
    const auto at = std::find(handles.begin(), handles.end(), handle);
    if (at == handles.end())
        return std::nullopt;
    return static_cast<ControlId>(at - handles.begin());
}

// The label that names `control` for screen readers (the label just above an
// edit box), or none.
std::optional<ControlId> labelFor(ControlId control);

// Every control in the order of a dialog's child windows: the tab order, each
// control directly after the label that names it, then the labels that name
// none, in the order of creation. A dialog's keyboard moves through its child
// windows in this order, and screen readers take an edit box's name from the
// label just before it.
std::array<ControlId, kControlDesigns.size()> dialogOrder();

// The smallest client area that shows every control whole: the right and
// bottom edges of the union of the controls' rectangles.
constexpr DesignRect contentsExtent()
{
    DesignRect extent {0, 0, 0, 0};
    for (const ControlDesign& design : kControlDesigns) {
        extent.width = std::max(extent.width, design.geometry.left + design.geometry.width);
        extent.height = std::max(extent.height, design.geometry.top + design.geometry.height);
    }
    return extent;
}

}  // namespace corvinel
