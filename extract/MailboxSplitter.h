#pragma once

#include "extract/ExtractStopped.h"
#include "extract/ExtractWatch.h"
#include "textfile/FileSystem.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvinel {

// Every message in the mailbox begins with a line that starts with this.
inline constexpr std::string_view kSeparatorPrefix = "From ???@???";

// True for a line whose first twelve bytes are exactly "From ???@???";
// what follows them does not matter.
bool isSeparatorLine(std::string_view line);

struct SplitResult {
    std::uint64_t messageCount = 0;
    // How the mailbox looked when it was opened for the split.
    FileSystem::Stamp mailboxStamp;
};

// Writes every message of the mailbox `mailboxPath` to a report file of its
// own in `reportFolder` (ReportFileName), numbered from 1: the lines after its
// separator line up to the next one, each ending in CR LF. The line right
// after a separator line always belongs to the message, separator or not.
// When files were written, they are flushed to stable storage before this
// returns, so the mailbox may be emptied afterwards.
//
// Fails with the open codes of FileSystem.h for the mailbox (kFileNotFound,
// kInvalidFilename, kAccessDenied, kSharingViolation, ...) and for a report
// file (kInvalidFilename when the folder is missing, ...), with read, write,
// flush and close codes (kDiskFull for a full disk), and refuses
// (ExtractRefusal::NotAMailbox) when the mailbox does not begin with a separator
// line (before a report is written) or when its lines end in lone CRs: a line that begins with the
// separator prefix goes on after a lone CR (TextReader::lineBrokeAtLoneCr),
// or a lone CR comes right before the separator prefix anywhere
// (TextReader::watchForLoneCrBefore). The line rules would merge those
// messages into the lines before them, so the report files written so far
// are removed again, as at a stop. Report files written before any other
// failure stay; the files are closed in every case.
//
// `watch` is looked at before each message: when a stop has been asked for,
// the files are closed, the report files written so far are removed (whatever
// the closes find; counted down in its progress) and ExtractStopped is
// thrown. Once the last message is being written no stop is taken: the
// reports are flushed. Its progress counters follow each message.
SplitResult splitMailbox(FileSystem& fileSystem, const std::string& mailboxPath, const std::string& reportFolder,
                         const ExtractWatch& watch = {});

}  // namespace corvinel
