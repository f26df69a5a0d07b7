#pragma once

#include "extract/MailboxNames.h"
#include "textfile/FileSystem.h"
#include "textfile/RecordFile.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvinel {

// The table of contents of an empty spam mailbox: one fixed block of 104
// bytes, written unchanged. Bytes 8 to 39 hold the mailbox name "_spam"
// followed by zero bytes; the others mean nothing to this program.
inline constexpr std::size_t kSpamTocHeaderSize = 104;
extern const unsigned char SpamTocHeader[kSpamTocHeaderSize];

// Empties the mailbox `names.mailbox` and rewrites its table of contents
// `toc` as SpamTocHeader alone. The mailbox is created when missing; `toc` is
// `names.toc`, opened by the caller before the steps that lead up to the
// reset (RecordFile::open), or opened here when it is not open yet.
//
// `splitStamp` is how the mailbox looked when its messages were split into
// report files (none when no mailbox was split). A mailbox that holds bytes
// and no longer matches it has received new messages since
// (ExtractRefusal::MailboxChanged). A table of contents that was written since it
// was opened is another file's too, another program's or a report's
// (ExtractRefusal::TocChanged). Either refusal changes nothing.
//
// Fails with the open codes of FileSystem.h (kInvalidFilename when the folder
// is missing, kSharingViolation when another program holds the mailbox), with
// the two refusals above, and with write, truncate and close codes
// (kDiskFull when the block could not be written whole). A failure after
// the mailbox was emptied leaves the table of contents unchanged, empty or
// holding the first bytes of the block.
//
// `emptying`, when given, is called just before a mailbox that holds bytes is
// emptied: from then on a failure may have left it empty.
void resetSpamMailbox(FileSystem& fileSystem, const ExtractFileNames& names,
                      const std::optional<FileSystem::Stamp>& splitStamp, RecordFile& toc,
                      const std::function<void()>& emptying = {});

}  // namespace corvinel
