#pragma once

#include "extract/ExtractProgress.h"
#include "extract/ExtractStopped.h"
#include "extract/ExtractWatch.h"
#include "textfile/FileSystem.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvinel {

// The report files of a report folder as the Extract action handles them
// apart from writing them: the sweep of an earlier run's reports, the check
// that no report name is the mailbox or its table of contents, and the
// removal of a stopped run's own reports.

// The folders the sweep keeps old reports in, inside the report folder
// (reportFilesFolder): the batch kept by the last sweep that had reports to
// take, the batch a sweep is taking, and a batch kept before, waiting to be
// removed. Each begins with a dot, which hides it on Linux (on Windows the
// folder gets the hidden attribute) and keeps it from ever being a report
// name, and none ends in ".scx".
inline constexpr std::string_view kKeptFolderName = ".corvinel-swept";
inline constexpr std::string_view kTakingFolderName = ".corvinel-sweeping";
inline constexpr std::string_view kRemovedFolderName = ".corvinel-swept-old";

// The folder `name` (one of the names above) inside the report folder of
// `reportFolder`, as the host layer's folder calls take it (no separator at
// its end).
std::string sweepFolder(std::string_view reportFolder, std::string_view name);

// Takes the report files an earlier run left in `reportFolder`: numbers 1,
// 2, ... up to the first number that has no file, each moved under its own
// name into the taking folder, the highest first, so that whatever is left
// when the sweep ends early is still numbered from 1 without a gap and a
// later sweep takes the rest into the same folder. A move takes the name
// only: a link is moved as the link. Once all are there and on stable
// storage, the batch becomes the kept one, and the batch kept before is
// moved to a folder of its own, whose name is given back to be removed
// (removeSweptBatch) once the mailbox is emptied; "" when there was none.
// With no report to take nothing changes: the kept batch stays.
// `watch` is looked at before each move: a stop asked for ends the sweep
// there with ExtractStopped (the reports not yet moved stay). Fails with the
// codes of makeHiddenFolder when the taking folder cannot be made, of
// moveName when a report cannot be moved (kSharingViolation when another
// program holds it, kFileExists when the taking folder holds the name, ...)
// and of flushStorage: the reports not yet moved stay where they are.
std::string sweepOldReportFiles(FileSystem& fileSystem, const std::string& reportFolder,
                                const ExtractWatch& watch = {});

// Removes `batchFolder` (a name given by sweepOldReportFiles) and every name
// in it, one name at a time as the listing gives it. What cannot be removed
// stays, for the next sweep that has reports to take to try again. Never
// fails.
void removeSweptBatch(FileSystem& fileSystem, const std::string& batchFolder);

// Refuses (ExtractRefusal::TocIsTheMailbox) when the mailbox `mailboxPath` and
// its table of contents, the file `toc` as opened for writing, are one file,
// and (ExtractRefusal::ReportIsTheMailbox) when a report name of `reportFolder`
// that a run may delete or write leads to either of them (a symbolic link
// either way, a second name of the file, ...), or when the table of contents
// is the file of any report name in the report folder, whatever its number
// (isReportFileNameOfAnyNumber: an old report past the sweep's gap): the
// sweep would delete the messages and the split write over them, or the
// reset would write the table of contents over a report. Looks once at the
// name of every number from 1 to 109, at the names beyond them that the
// sweep would reach, and at the report names of the folder, each as the
// listing gives it; changes nothing. Fails with the codes of listFolder when
// the report folder cannot be listed, and with those of fileIdentity when the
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

}  // namespace corvinel
