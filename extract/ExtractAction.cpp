#include "extract/ExtractAction.h"
#include "extract/MailboxNames.h"
#include "extract/MailboxSplitter.h"
#include "extract/ReportFiles.h"
#include "extract/SpamMailboxReset.h"
#include "textfile/FolderLock.h"
#include "textfile/RecordFile.h"

#include <optional>

namespace corvinel {

std::uint64_t extractEmailMessages(StoredFolders& folders, const ExtractInputs& inputs, FileSystem& fileSystem)
{
    std::uint64_t MessageCount = 0;
    std::optional<FileSystem::Stamp> splitStamp;
    // The batch of old reports the sweep kept before, removed once the
    // mailbox is emptied; a run that ends sooner leaves it to the next sweep.
    std::string formerBatch;
    // From the sweep to the end of the reset the report folder is this run's
    // alone: another copy of the program would sweep away the reports just
    // written and write its own in their place.
    std::optional<FolderLock> reportFolderLock;
    // Held from before the sweep to the reset: a table of contents that
    // cannot be written ends the run before a report is swept, not after the
    // mailbox was emptied, when a retry would sweep the reports away.
    RecordFile toc(fileSystem);
    if (inputs.watch.stopRequestedNow())
        throw ExtractStopped();

    // The mailbox is looked for in the stored folder before the edit boxes
    // are read again; the run then works on the files of their folders.
    ExtractFileNames names = extractFileNames(folders);
    if (fileSystem.fileExists(names.mailbox)) {
        folders.EudoraSpamMailboxLocation = toFolderValue(inputs.mailboxEditText);
        folders.SpamcopReportingFileLocation = toFolderValue(inputs.reportEditText);
        names = extractFileNames(folders);
        reportFolderLock.emplace(fileSystem, reportFilesFolder(names.reportFolder));
        toc.open(names.toc);
        refuseReportNamesOfTheMailboxFiles(fileSystem, names.mailbox, toc.stampAtOpen().file, names.reportFolder);
        formerBatch = sweepOldReportFiles(fileSystem, names.reportFolder, inputs.watch);
        const SplitResult split = splitMailbox(fileSystem, names.mailbox, names.reportFolder, inputs.watch);
        MessageCount = split.messageCount;
        splitStamp = split.mailboxStamp;
    }

    // Every report is written and on stable storage: from here on the run
    // goes to its end, a stop or not.
    ExtractOutcome* const outcome = inputs.watch.outcome;
    if (outcome) {
        outcome->messageCount.store(MessageCount, std::memory_order_relaxed);
        outcome->countKnown.store(true, std::memory_order_relaxed);
    }
    resetSpamMailbox(fileSystem, names, splitStamp, toc, [outcome] {
        if (outcome)
            outcome->emptyingBegun.store(true, std::memory_order_relaxed);
    });
    removeSweptBatch(fileSystem, formerBatch);
    return MessageCount;
}

}  // namespace corvinel
