#include "extract/MailboxSplitter.h"
#include "extract/MailboxNames.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"
#include "textfile/StorageFlush.h"
#include "textfile/TextReader.h"
#include "textfile/TextWriter.h"

#include <algorithm>
#include <vector>

namespace corvinel {

void sweepOldReportFiles(FileSystem& fileSystem, const std::string& reportFolder)
{
    // Names never repeat, so the sweep ends at the first missing one even
    // when some files refuse to be deleted.
    for (std::uint64_t OldFileNumber = 1;; ++OldFileNumber) {
        const std::string name = ReportFileName(reportFolder, OldFileNumber);
        if (!fileSystem.fileExists(name))
            return;
        fileSystem.removeFile(name);
    }
}

void refuseReportNamesOfTheMailboxFiles(FileSystem& fileSystem, const std::string& mailboxPath,
                                        const FileSystem::FileIdentity& toc, const std::string& reportFolder)
{
    std::vector<FileSystem::FileIdentity> guarded{toc};
    FileSystem::FileIdentity mailbox;
    const int code = fileSystem.fileIdentity(mailboxPath, mailbox);
    if (!io_code::leadsToNoFile(code)) {
        throwIfFailed(code);
        if (mailbox == toc)
            throw IoError(io_code::kTocIsTheMailbox);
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
            throw IoError(io_code::kReportIsTheMailbox);
    }
}

void removeReportFiles(FileSystem& fileSystem, const std::string& reportFolder, std::uint64_t count,
                       ExtractProgress* progress)
{
    const std::uint64_t bytesRead = progress ? progress->mailboxBytesRead.load(std::memory_order_relaxed) : 0;
    for (std::uint64_t number = count; number >= 1; --number) {
        fileSystem.removeFile(ReportFileName(reportFolder, number));
        if (progress) {
            const std::uint64_t left = number - 1;
            progress->reportsWritten.store(left, std::memory_order_relaxed);
            // bytesRead * left / count, without overflow.
            progress->mailboxBytesRead.store(bytesRead / count * left + bytesRead % count * left / count,
                                             std::memory_order_relaxed);
        }
    }
}

SplitResult splitMailbox(FileSystem& fileSystem, const std::string& mailboxPath, const std::string& reportFolder,
                         const RunWatch& watch)
{
    SplitResult result;
    TextReader mailboxFile(fileSystem);
    TextWriter reportFile(fileSystem);
    StorageFlush reportsFlush(fileSystem);
    mailboxFile.open(mailboxPath);
    result.mailboxStamp = mailboxFile.stamp();
    if (watch.progress)
        watch.progress->mailboxSize.store(result.mailboxStamp.size, std::memory_order_relaxed);

    std::uint64_t& MessageCount = result.messageCount;
    std::string lineHead;
    while (!mailboxFile.atEnd()) {
        // Only the first bytes of a line decide whether it is a separator;
        // the rest streams through without being held in memory.
        const bool lineEnded = mailboxFile.readLineHead(kSeparatorPrefix.size(), lineHead);
        if (isSeparatorLine(lineHead)) {
            if (watch.stopRequestedNow()) {
                // The report in progress is removed with the others, so a
                // failure to close it does not matter.
                try {
                    reportFile.close();
                } catch (const IoError&) {
                }
                mailboxFile.close();
                // The background flush may still hold the reports (on
                // Windows it closes each one): it ends before they go.
                reportsFlush.stop();
                removeReportFiles(fileSystem, reportFolder, MessageCount, watch.progress);
                throw ExtractStopped();
            }
            if (!lineEnded)
                mailboxFile.skipRestOfLine();
            // A mailbox whose lines end in lone CRs, as classic Mac OS mail
            // programs write them, is one line by the line rules: its first
            // separator's rest, which is dropped, would be every message.
            if (MessageCount == 0 && mailboxFile.lineBrokeAtLoneCr())
                throw IoError(io_code::kNotAMailbox);
            reportFile.close();
            if (watch.progress) {
                watch.progress->reportsWritten.store(MessageCount, std::memory_order_relaxed);
                watch.progress->mailboxBytesRead.store(mailboxFile.bytesRead(), std::memory_order_relaxed);
            }
            ++MessageCount;
            reportFile.open(ReportFileName(reportFolder, MessageCount));
            // Once the report folder has proved writable, finished reports
            // go to stable storage while later ones are being written.
            if (MessageCount == 1)
                reportsFlush.start(reportFilesFolder(reportFolder));
            // The line after a separator is the message's first line whatever
            // it holds (an empty line when the input has ended).
            mailboxFile.copyRestOfLine(reportFile);
        } else {
            // A mailbox that does not begin with a separator has no report
            // to put its first line in: the run ends before anything is
            // written.
            if (MessageCount == 0)
                throw IoError(io_code::kNotAMailbox);
            reportFile.write(lineHead);
            if (lineEnded)
                reportFile.endLine();
            else
                mailboxFile.copyRestOfLine(reportFile);
        }
        // A report file is open here: a mailbox that does not begin with a
        // separator has failed above. The lines up to the next separator go
        // over in bulk, as far as the reader can take them so; a line that
        // begins with the separator prefix is what isSeparatorLine() accepts.
        mailboxFile.copyLinesUntil(reportFile, kSeparatorPrefix);
    }
    reportFile.close();
    mailboxFile.close();
    if (watch.progress) {
        watch.progress->reportsWritten.store(MessageCount, std::memory_order_relaxed);
        watch.progress->mailboxBytesRead.store(result.mailboxStamp.size, std::memory_order_relaxed);
    }

    // Every report must be on stable storage before the mailbox may be emptied.
    reportsFlush.finish();
    return result;
}

}  // namespace corvinel
