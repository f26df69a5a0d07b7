#pragma once

#include "extract/ExtractProgress.h"
#include "extract/ExtractStopped.h"
#include "extract/RunWatch.h"
#include "textfile/FileSystem.h"

#include <cstdint>
#include <string>

namespace corvinel {

struct SplitResult {
    std::uint64_t messageCount = 0;
    // How the mailbox looked when it was opened for the split.
    FileSystem::Stamp mailboxStamp;
};

// Deletes the report files an earlier run left in `reportFolder`: numbers 1,
// 2, ... up to the first number that has no file. A file that cannot be
// deleted is passed over. Never fails.
void sweepOldReportFiles(FileSystem& fileSystem, const std::string& reportFolder);

// Fails with kTocIsTheMailbox when the mailbox `mailboxPath` and its table of
// contents, the file `toc` as opened for writing, are one file, and with
// kReportIsTheMailbox when a report name of `reportFolder` that a run may
// delete or write leads to either of them (a symbolic link either way, a
// second name of the file, ...): the sweep would delete the messages and the
// split write over them, or the reset would write the table of contents over
// a report. Looks once at the name of
// every number from 1 to 109 and at the names beyond them that the sweep
// would reach; changes nothing. Fails with the codes of fileIdentity when the
// mailbox or a report name is there but cannot be identified (kAccessDenied,
// ...); a name that leads to no file (kFileNotFound, kInvalidFilename) is
// neither of them, and a missing mailbox is left to the split's open of it.
void refuseReportNamesOfTheMailboxFiles(FileSystem& fileSystem, const std::string& mailboxPath,
                                        const FileSystem::FileIdentity& toc, const std::string& reportFolder);

// Removes the report files of messages 1 to `count` in `reportFolder`, as a
// stopped run leaves nothing of its own behind, from the last to the first:
// `progress`, when given, counts them down (its bytes read fall back in
// step), and a removal cut short leaves reports from 1 on, which the next
// run's sweep takes away. A file that cannot be removed is passed over.
// Never fails.
void removeReportFiles(FileSystem& fileSystem, const std::string& reportFolder, std::uint64_t count,
                       ExtractProgress* progress = nullptr);

// Writes every message of the mailbox `mailboxPath` to a report file of its
// own in `reportFolder` (ReportFileName), numbered from 1: the lines after its
// separator line up to the next one, each ending in CR LF. The line right
// after a separator line always belongs to the message, separator or not.
// When files were written, they are flushed to stable storage before this
// returns, so the mailbox may be emptied afterwards.
//
// Fails with the open codes of FileSystem.h for the mailbox (kFileNotFound,
// kInvalidFilename, kAccessDenied, kSharingViolation, ...) and for a report
// file (kInvalidFilename when the folder is missing, ...), with kNotAMailbox
// when the mailbox does not begin with a separator line or when its first line
// goes on after a lone CR (TextReader::lineBrokeAtLoneCr: a mailbox whose
// lines end in lone CRs), both before a report is written, and with read, write,
// flush and close codes (kDiskFull for a full disk). Report files written
// before a failure stay; the files are closed in every case.
//
// `watch` is looked at before each message: when a stop has been asked for,
// the files are closed, the report files written so far are removed (counted
// down in its progress) and ExtractStopped is thrown. Once the last message
// is being written no stop is taken: the reports are flushed. Its progress
// counters follow each message.
SplitResult splitMailbox(FileSystem& fileSystem, const std::string& mailboxPath, const std::string& reportFolder,
                         const RunWatch& watch = {});

}  // namespace corvinel
