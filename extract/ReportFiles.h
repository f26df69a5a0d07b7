#pragma once

#include "extract/ExtractProgress.h"
#include "extract/ExtractStopped.h"
#include "extract/ExtractWatch.h"
#include "textfile/FileSystem.h"

#include <cstdint>
#include <string>

namespace corvinel {

// The report files of a report folder as the Extract action handles them
// apart from writing them: the sweep of an earlier run's reports, the check
// that no report name is the mailbox or its table of contents, and the
// removal of a stopped run's own reports.

// Deletes the report files an earlier run left in `reportFolder`: numbers 1,
// 2, ... up to the first number that has no file, the highest first, so that
// whatever is left when the sweep ends early is still numbered from 1 without
// a gap and a later sweep takes all of it. A file that cannot be deleted is
// passed over. `watch` is looked at before each deletion: a stop asked for
// ends the sweep there with ExtractStopped (the reports not yet deleted
// stay). Fails in no other way.
void sweepOldReportFiles(FileSystem& fileSystem, const std::string& reportFolder, const ExtractWatch& watch = {});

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
