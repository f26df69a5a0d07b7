#pragma once

#include "textfile/IoError.h"

namespace corvinel {

// Why the Extract action ends a run of its own accord, apart from the number
// the person sees for it (shownCode): "I/O error 32.", "I/O error 103.".
enum class RunRefusal {
    None,                // no refusal: a failure of the host or of the text-file layer
    MailboxChanged,      // the mailbox received mail since it was split (32)
    TocChanged,          // the table of contents was written since the run opened it (32)
    TocIsTheMailbox,     // the mailbox and its table of contents are one file (32)
    ReportIsTheMailbox,  // a report name leads to the mailbox or to its table of contents (32)
    NotAMailbox,         // the mailbox does not begin with a separator line, or its lines end in lone CRs (103)
};

// The code shown for a refusal: kSharingViolation, or kFileNotOpen for
// NotAMailbox; 0 for None.
int shownCode(RunRefusal refusal);

// A run the Extract action refuses: an IoError of the code the refusal is
// shown as (shownCode), so that the window shows it as any other, carrying
// its reason beside it for those that tell refusals apart (tests).
class RunRefused : public IoError {
public:
    explicit RunRefused(RunRefusal refusal) : IoError(shownCode(refusal)), m_refusal(refusal) {}
    RunRefusal refusal() const noexcept { return m_refusal; }

private:
    RunRefusal m_refusal;
};

// The reason of a failure the action ended with: its refusal, or
// RunRefusal::None for any other IoError.
RunRefusal refusalOf(const IoError& error);

}  // namespace corvinel
