/*
 * Turns a refusal into the I/O code shown for it, and gets the refusal back from a caught IoError.
 */
#include "extract/ExtractRefusal.h"

namespace corvinel {

int shownCode(ExtractRefusal refusal)
{
    switch (refusal) {
    case ExtractRefusal::None: return 0;
    case ExtractRefusal::NotAMailbox: return io_code::kFileNotOpen;
    case ExtractRefusal::MailboxChanged:
    case ExtractRefusal::TocChanged:
    case ExtractRefusal::TocIsTheMailbox:
    case ExtractRefusal::ReportIsTheMailbox: return io_code::kSharingViolation;
    }
    // Reached only by a value that is no enumerator.
    return io_code::kSharingViolation;
}

ExtractRefusal refusalOf(const IoError& error)
{
    // A pointer cast yields null for another IoError, where a reference cast would throw.
    const auto* const refused = dynamic_cast<const ExtractRefused*>(&error);
    return refused ? refused->refusal() : ExtractRefusal::None;
}

}  // namespace corvinel
