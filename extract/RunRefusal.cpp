/*
 * Turns a refusal into the error number shown for it, and gets the refusal back from a caught
 * error by testing its dynamic type.
 */
#include "extract/RunRefusal.h"

namespace corvinel {

int shownCode(RunRefusal refusal)
{
    switch (refusal) {
    case RunRefusal::None: return 0;
    case RunRefusal::NotAMailbox: return io_code::kFileNotOpen;
    case RunRefusal::MailboxChanged:
    case RunRefusal::TocChanged:
    case RunRefusal::TocIsTheMailbox:
    case RunRefusal::ReportIsTheMailbox: return io_code::kSharingViolation;
    }
    // Reached only by a value that is none of the enumerators.
    return io_code::kSharingViolation;
}

RunRefusal refusalOf(const IoError& error)
{
    const auto* const refused = dynamic_cast<const RunRefused*>(&error);
    return refused ? refused->refusal() : RunRefusal::None;
}

}  // namespace corvinel
