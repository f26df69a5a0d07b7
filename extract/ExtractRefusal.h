#pragma once

#include "textfile/IoError.h"

namespace corvinel {

// Why the Extract action ends a run of its own accord, apart from the number
// the person sees for it (shownCode): "I/O error 32.", "I/O error 103.".
enum class ExtractRefusal {
    None,                // no refusal: a failure of the host or of the text-file layer
    MailboxChanged,      // the mailbox received mail since it was split (32)
    TocChanged,          // the table of contents was written since the run opened it (32)
    TocIsTheMailbox,     // the mailbox and its table of contents are one file (32)
    ReportIsTheMailbox,  // a report name leads to the mailbox or to its table of contents (32)
    NotAMailbox,         // the mailbox does not begin with a separator line, or its lines end in lone CRs (103)
};

// The code shown for a refusal: kSharingViolation, or kFileNotOpen for
// NotAMailbox; 0 for None.
int shownCode(ExtractRefusal refusal);

// A run the Extract action refuses: an IoError of the code the refusal is
// shown as (shownCode), so that the window shows it as any other, carrying
// its reason beside it for those that tell refusals apart (tests).
class ExtractRefused : public IoError {
public:
    explicit ExtractRefused(ExtractRefusal refusal) : IoError(shownCode(refusal)), m_refusal(refusal) {}
    ExtractRefusal refusal() const noexcept { return m_refusal; }

private:
    ExtractRefusal m_refusal;
};

// The reason of a failure the action ended with: its refusal, or
// ExtractRefusal::None for any other IoError.
ExtractRefusal refusalOf(const IoError& error);

}  // namespace corvinel
