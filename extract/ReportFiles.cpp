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

void sweepOldReportFiles(FileSystem& fileSystem, const std::string& reportFolder, const ExtractWatch& watch)
{
    // Names never repeat, so the sweep's run ends at the first missing one
    // even when some files refuse to be deleted.
    std::uint64_t last = 0;
    while (fileSystem.fileExists(ReportFileName(reportFolder, last + 1))) {
        ++last;
        stopIfAsked(watch);
    }
    // Deleting from the last one down keeps what a stop leaves numbered from
    // 1 without a gap: the next run's sweep finds all of it.
    for (std::uint64_t number = last; number >= 1; --number) {
        stopIfAsked(watch);
        fileSystem.removeFile(ReportFileName(reportFolder, number));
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
