#pragma once

#include "textfile/FileSystem.h"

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

// Empties "_spam.mbx" in `mailboxFolder` and rewrites "_spam.toc" there as
// SpamTocHeader alone; both are created when missing.
//
// `splitStamp` is how the mailbox looked when its messages were split into
// report files (none when no mailbox was split). A mailbox that holds bytes
// and no longer matches it has received new messages since, so it is left as
// it is and the reset fails with kSharingViolation before anything changes.
//
// Fails with the open codes of FileSystem.h (kInvalidFilename when the folder
// is missing, kSharingViolation when another program holds the mailbox), with
// kSharingViolation as above, and with write, truncate and close codes
// (kDiskFull when the block could not be written whole). A failure after the
// mailbox was emptied leaves the table of contents unchanged or shorter than
// the block.
//
// `emptying`, when given, is called just before a mailbox that holds bytes is
// emptied: from then on a failure may have left it empty.
void resetSpamMailbox(FileSystem& fileSystem, const std::string& mailboxFolder,
                      const std::optional<FileSystem::Stamp>& splitStamp,
                      const std::function<void()>& emptying = {});

}  // namespace corvinel
