#pragma once

#include "extract/ExtractProgress.h"
#include "extract/ExtractStopped.h"
#include "extract/ExtractRefusal.h"
#include "extract/ExtractWatch.h"
#include "settings/FolderValue.h"
#include "settings/StoredFolders.h"
#include "textfile/FileSystem.h"

#include <cstdint>
#include <string_view>

namespace corvinel {

// What the caller hands the Extract action besides the stored folders.
struct ExtractInputs {
    // The folder texts to use once the mailbox is found (the edit boxes').
    std::string_view mailboxEditText;
    std::string_view reportEditText;
    // A stop asked for from another thread, the counters of how far the run
    // has come, and what it has settled of its end: the run's count and
    // whether it empties the mailbox (see ExtractWatch, ExtractProgress,
    // ExtractOutcome).
    ExtractWatch watch = {};
};

// The Extract action, run once per click on "Extract e-mail messages". This
// is the one place that lists its steps; each step's function says how it
// fails, and the refusals of the action are told in ExtractRefusal (ExtractRefusal.h):
//  1. when the stored mailbox folder holds no "_spam.mbx", the count stays 0
//     and steps 2 to 4 are skipped;
//  2. both stored folders are set from the edit-box texts as folder values
//     (toFolderValue: the first line, cut to 255), and
//     the run's files are named from them (extractFileNames);
//  3. the report folder is held for this run alone until the end
//     (FolderLock); the table of contents is opened for writing and held
//     until step 6 (RecordFile::open); mailbox files that a report name or
//     the other file leads to end the run before anything changes
//     (refuseReportNamesOfTheMailboxFiles); the report files of an earlier
//     run are moved into the report folder's kept folder, which they then
//     hold in place of the batch kept before (sweepOldReportFiles);
//  4. the mailbox is split into one report file per message, flushed to
//     stable storage (splitMailbox);
//  5. the count is told (ExtractOutcome::countKnown);
//  6. the mailbox is emptied and its table of contents rewritten, unless
//     either changed during the run (resetSpamMailbox); then the batch of
//     old reports kept before, if step 3 replaced one, is removed
//     (removeSweptBatch).
// Returns the number of messages written. Any failure throws IoError and ends
// the action where it happened; what was done before stays (but for a table
// of contents that step 3 made, which is removed again, and the reports of a
// split refused for its lone CRs), and the mailbox is untouched unless the
// failure came in step 6.
// A stop asked for through `inputs.watch` is taken at the start and before
// each message, never once the last message is being written (its reports
// then go to stable storage and the mailbox is reset, as the run would
// otherwise undo a complete split): the report files of this run are
// removed, the mailbox and its table of contents stay as they were, the count
// is not told, and ExtractStopped is thrown. Just before a mailbox that holds
// bytes is emptied, ExtractOutcome::emptyingBegun is set: from then on
// the action has emptied it, even if it fails.
std::uint64_t extractEmailMessages(StoredFolders& folders, const ExtractInputs& inputs,
                                   FileSystem& fileSystem = systemFileSystem());

}  // namespace corvinel
