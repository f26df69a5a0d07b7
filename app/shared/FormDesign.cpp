#include "app/shared/FormDesign.h"

#include <algorithm>

namespace corvinel {

const ControlDesign& controlDesign(ControlId id)
{
    // The table is in the order of the enumeration.
    return kControlDesigns[static_cast<std::size_t>(id)];
}

std::array<ControlId, 4> tabOrder()
{
    std::array<ControlId, 4> order {};
    for (const ControlDesign& design : kControlDesigns)
        if (design.tabOrder)
            order.at(static_cast<std::size_t>(*design.tabOrder)) = design.id;
    return order;
}

ControlId nextInTabOrder(ControlId from, bool backwards)
{
    const std::array<ControlId, 4> order = tabOrder();
    const auto at = std::find(order.begin(), order.end(), from);
    if (at == order.end())
        return order.front();
    const std::size_t index = static_cast<std::size_t>(at - order.begin());
    const std::size_t step = backwards ? order.size() - 1 : 1;
    return order[(index + step) % order.size()];
}

std::optional<ControlId> labelFor(ControlId control)
{
    switch (control) {
    case ControlId::eEudoraSpamMailboxLocation:
        return ControlId::lblEudoraSpamMailboxLocation;
    case ControlId::eSpamcopReportingFileLocation:
        return ControlId::lblSpamcopReportingFileLocation;
    default:
        return std::nullopt;
    }
}

std::array<ControlId, kControlDesigns.size()> dialogOrder()
{
    std::array<ControlId, kControlDesigns.size()> order {};
    std::size_t next = 0;
    for (ControlId control : tabOrder()) {
        if (const std::optional<ControlId> label = labelFor(control))
            order.at(next++) = *label;
        order.at(next++) = control;
    }
    for (const ControlDesign& design : kControlDesigns)
        if (std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(next), design.id)
            == order.begin() + static_cast<std::ptrdiff_t>(next))
            order.at(next++) = design.id;
    return order;
}

DesignRect contentsExtent()
{
    DesignRect extent {0, 0, 0, 0};
    for (const ControlDesign& design : kControlDesigns) {
        extent.width = std::max(extent.width, design.geometry.left + design.geometry.width);
        extent.height = std::max(extent.height, design.geometry.top + design.geometry.height);
    }
    return extent;
}

}  // namespace corvinel
