#include "extract/ReportFiles.h"
#include "extract/MailboxNames.h"
#include "extract/ExtractRefusal.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"

#include <algorithm>
#include <vector>

namespace corvinel {

namespace {

void stopIfAsked(const ExtractWatch& watch)
{
    if (watch.stopRequestedNow())
        throw ExtractStopped();
}

}  // namespace

std::string sweepFolder(std::string_view reportFolder, std::string_view name)
{
    return reportFilesFolder(reportFolder) + std::string(name);
}

namespace {

// The separator that `name` puts before its last part, for a name one folder
// deeper; "/" where it has none (the current directory).
char separatorIn(const std::string& name)
{
    const std::size_t last = name.find_last_of("/\\");
    return last == std::string::npos ? '/' : name[last];
}

// A batch kept before waits under the first of a few names that is free: one
// that another program held while it was being removed may still be there.
constexpr int kRemovedFolders = 9;

std::string removedFolder(const std::string& reportFolder, int n)
{
    std::string name = sweepFolder(reportFolder, kRemovedFolderName);
    if (n > 1)
        name += "-" + std::to_string(n);
    return name;
}

// Makes the batch in the taking folder the kept one. The batch kept before
// is moved to a free removed name, which is given back; "" when there was
// none.
std::string keepTakenBatch(FileSystem& fileSystem, const std::string& reportFolder)
{
    const std::string kept = sweepFolder(reportFolder, kKeptFolderName);
    std::string removed;
    for (int n = 1; n <= kRemovedFolders; ++n) {
        const std::string candidate = removedFolder(reportFolder, n);
        const int code = fileSystem.moveName(kept, candidate);
        if (code == 0) {
            removed = candidate;
            break;
        }
        if (io_code::leadsToNoFile(code))
            break;
        if (code != io_code::kFileExists || n == kRemovedFolders)
            throwIfFailed(code, fileSystem, kept);
    }
    const std::string taking = sweepFolder(reportFolder, kTakingFolderName);
    throwIfFailed(fileSystem.moveName(taking, kept), fileSystem, taking);
    return removed;
}

}  // namespace

std::string sweepOldReportFiles(FileSystem& fileSystem, const std::string& reportFolder, const ExtractWatch& watch)
{
    // Names never repeat, so the sweep's run ends at the first missing one.
    std::uint64_t last = 0;
    while (fileSystem.fileExists(ReportFileName(reportFolder, last + 1))) {
        ++last;
        stopIfAsked(watch);
    }
    // Any number of runs on an emptied mailbox keep the last batch.
    if (last == 0)
        return {};

    const std::string folder = reportFilesFolder(reportFolder);
    const std::string taking = sweepFolder(reportFolder, kTakingFolderName);
    const std::string kept = sweepFolder(reportFolder, kKeptFolderName);
    const char separator = separatorIn(ReportFileName(reportFolder, 1));
    const auto takenName = [&](std::uint64_t number) {
        return taking + separator + ReportFileName(reportFolder, number).substr(folder.size());
    };

    for (int n = 1; n <= kRemovedFolders; ++n)
        removeSweptBatch(fileSystem, removedFolder(reportFolder, n));
    // A taking folder left by a sweep cut short holds the rest of this batch,
    // numbers above `last`. One that holds the first or the last of these
    // numbers holds an earlier batch, taken whole by a sweep that failed
    // before it could keep it, whose run then wrote the reports now here: it
    // becomes the kept batch before this one is taken.
    if (fileSystem.fileExists(takenName(1)) || fileSystem.fileExists(takenName(last)))
        removeSweptBatch(fileSystem, keepTakenBatch(fileSystem, reportFolder));

    throwIfFailed(fileSystem.makeHiddenFolder(taking), fileSystem, taking);
    // From the last one down: a stop leaves what is not yet taken numbered
    // from 1 without a gap, and the next sweep takes the rest of the batch
    // into the same folder.
    for (std::uint64_t number = last; number >= 1; --number) {
        stopIfAsked(watch);
        const std::string name = ReportFileName(reportFolder, number);
        const int code = fileSystem.moveName(name, takenName(number));
        // A report that went meanwhile leaves nothing to take; one that stays
        // would be written over by the split.
        if (code != 0 && !(io_code::leadsToNoFile(code) && !fileSystem.fileExists(name)))
            throwIfFailed(code, fileSystem, name);
    }
    const std::string removed = keepTakenBatch(fileSystem, reportFolder);
    // The moves reach stable storage before the split writes under the names
    // they freed: a power cut never leaves a new report where an old one was
    // lost.
    throwIfFailed(fileSystem.flushStorage(kept + separator), fileSystem, kept);
    throwIfFailed(fileSystem.flushStorage(folder), fileSystem, folder);
    return removed;
}

void removeSweptBatch(FileSystem& fileSystem, const std::string& batchFolder)
{
    if (batchFolder.empty())
        return;
    const std::string inside = batchFolder + separatorIn(batchFolder);
    // Names removed while the listing goes on may make it pass over others:
    // a few listings take what one left. Something that is no file (a folder
    // the user put there) stays.
    for (int listing = 0; listing < 3; ++listing) {
        bool removedAny = false;
        const int code = fileSystem.listFolder(inside, [&](const std::string& entry) {
            removedAny = fileSystem.removeFile(inside + entry) || removedAny;
        });
        if (code != 0 || fileSystem.removeFolder(batchFolder) == 0 || !removedAny)
            return;
    }
}

namespace {

// A report of an earlier run beyond the names looked at above (past the
// sweep's gap, "_spamcop_150.scx" beside reports 1 to 3) is never written by
// the run, but a table of contents that is the same file would get the reset's
// block written over it: every report-like name of the folder is looked at,
// each as the listing gives it, so that a folder of any size takes no more
// memory than one name.
void refuseTocThatIsAnyReport(FileSystem& fileSystem, const FileSystem::FileIdentity& toc,
                              const std::string& reportFolder)
{
    const std::string folder = reportFilesFolder(reportFolder);
    throwIfFailed(fileSystem.listFolder(folder, [&](const std::string& entry) {
        if (!isReportFileNameOfAnyNumber(reportFolder, entry))
            return;
        FileSystem::FileIdentity report;
        const int code = fileSystem.fileIdentity(folder + entry, report);
        if (io_code::leadsToNoFile(code))
            return;
        throwIfFailed(code);
        if (report == toc)
            throw ExtractRefused(ExtractRefusal::ReportIsTheMailbox);
    }));
}

}  // namespace

void refuseReportNamesOfTheMailboxFiles(FileSystem& fileSystem, const std::string& mailboxPath,
                                        const FileSystem::FileIdentity& toc, const std::string& reportFolder)
{
    std::vector<FileSystem::FileIdentity> guarded{toc};
    FileSystem::FileIdentity mailbox;
    const int code = fileSystem.fileIdentity(mailboxPath, mailbox);
    if (!io_code::leadsToNoFile(code)) {
        throwIfFailed(code);
        if (mailbox == toc)
            throw ExtractRefused(ExtractRefusal::TocIsTheMailbox);
        guarded.push_back(mailbox);
    }

    // The split of a mailbox of any size writes the names of 1 to 109 first;
    // a name beyond them is either in the sweep's run, which goes on while
    // every name before it is there, or written by the split under a name of
    // its own: a link there is replaced, not written through; the file the
    // mailbox is, open for reading, refuses to be opened for writing; and a
    // table of contents written by the split is caught by the reset, which
    // finds it changed. A name that leads to no file is neither; one that
    // cannot be told ends the run before anything changes.
    constexpr std::uint64_t kLastRepeatedNumber = 109;
    bool sweepGoesOn = true;
    for (std::uint64_t number = 1; number <= kLastRepeatedNumber || sweepGoesOn; ++number) {
        FileSystem::FileIdentity report;
        const int reportCode = fileSystem.fileIdentity(ReportFileName(reportFolder, number), report);
        if (io_code::leadsToNoFile(reportCode)) {
            sweepGoesOn = false;
            continue;
        }
        throwIfFailed(reportCode);
        if (std::find(guarded.begin(), guarded.end(), report) != guarded.end())
            throw ExtractRefused(ExtractRefusal::ReportIsTheMailbox);
    }
    refuseTocThatIsAnyReport(fileSystem, toc, reportFolder);
}

void removeReportFiles(FileSystem& fileSystem, const std::string& reportFolder, std::uint64_t count,
                       ExtractProgress* progress)
{
    const std::uint64_t bytesRead = progress ? progress->mailboxBytesRead.load(std::memory_order_relaxed) : 0;
    for (std::uint64_t number = count; number >= 1; --number) {
        fileSystem.removeFile(ReportFileName(reportFolder, number));
        if (progress) {
            const std::uint64_t left = number - 1;
            progress->reportsOnDisk.store(left, std::memory_order_relaxed);
            // bytesRead * left / count, without overflow.
            progress->mailboxBytesRead.store(bytesRead / count * left + bytesRead % count * left / count,
                                             std::memory_order_relaxed);
        }
    }
}

}  // namespace corvinel
