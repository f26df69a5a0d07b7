#include "app/shared/FormDesign.h"

#include <algorithm>

namespace corvinel {

const ControlDesign& controlDesign(ControlId id)
{
    // The table is in the order of the enumeration.
    return kControlDesigns[static_cast<std::size_t>(id)];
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

}  // namespace corvinel
