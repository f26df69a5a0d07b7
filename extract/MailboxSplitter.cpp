#include "extract/MailboxSplitter.h"
#include "extract/MailboxNames.h"
#include "extract/ReportFiles.h"
#include "extract/ExtractRefusal.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"
#include "textfile/StorageFlush.h"
#include "textfile/TextReader.h"
#include "textfile/TextWriter.h"

namespace corvinel {

bool isSeparatorLine(std::string_view line)
{
    return line.substr(0, kSeparatorPrefix.size()) == kSeparatorPrefix;
}

namespace {

// One split of a mailbox into report files, in the steps that a separator
// line sets off: each message goes into one report file of its own.
class MailboxSplit {
public:
    MailboxSplit(FileSystem& fileSystem, const std::string& reportFolder, const ExtractWatch& watch)
        : m_fileSystem(fileSystem), m_reportFolder(reportFolder), m_watch(watch), m_mailboxFile(fileSystem),
          m_reportFile(fileSystem), m_reportsFlush(fileSystem)
    {
    }

    SplitResult run(const std::string& mailboxPath);

private:
    void openMailbox(const std::string& mailboxPath);
    void takeSeparatorLine(bool lineEnded);
    void copyLine(bool lineEnded);
    void copyFirstLine();
    void refuseLoneCrLineEnds(bool separatorLineBrokeAtLoneCr);
    void stopIfAsked();
    void abandon();
    void countProgress(std::uint64_t bytesRead);
    void startNextReport();
    void finish();

    FileSystem& m_fileSystem;
    const std::string& m_reportFolder;
    const ExtractWatch& m_watch;
    TextReader m_mailboxFile;
    TextWriter m_reportFile;
    StorageFlush m_reportsFlush;
    SplitResult m_result;
    std::string m_lineHead;
};

SplitResult MailboxSplit::run(const std::string& mailboxPath)
{
    openMailbox(mailboxPath);
    while (!m_mailboxFile.atEnd()) {
        // Only the first bytes of a line decide whether it is a separator;
        // the rest streams through without being held in memory.
        const bool lineEnded = m_mailboxFile.readLineHead(kSeparatorPrefix.size(), m_lineHead);
        if (isSeparatorLine(m_lineHead)) {
            takeSeparatorLine(lineEnded);
            copyFirstLine();
        } else {
            // A mailbox that does not begin with a separator has no report
            // to put its first line in: the run ends before anything is
            // written.
            if (m_result.messageCount == 0)
                throw ExtractRefused(ExtractRefusal::NotAMailbox);
            copyLine(lineEnded);
        }
        // A report file is open here: a mailbox that does not begin with a
        // separator has failed above. The lines up to the next separator go
        // over in bulk, as far as the reader can take them so; a line that
        // begins with the separator prefix is what isSeparatorLine() accepts.
        m_mailboxFile.copyLinesUntil(m_reportFile, kSeparatorPrefix);
    }
    refuseLoneCrLineEnds(false);
    finish();
    return m_result;
}

void MailboxSplit::openMailbox(const std::string& mailboxPath)
{
    m_mailboxFile.open(mailboxPath);
    m_mailboxFile.watchForLoneCrBefore(kSeparatorPrefix);
    m_result.mailboxStamp = m_mailboxFile.stamp();
    if (m_watch.progress)
        m_watch.progress->mailboxSize.store(m_result.mailboxStamp.size, std::memory_order_relaxed);
}

// The separator line read into m_lineHead ends the message before it and
// opens the next one, unless the run ends here.
void MailboxSplit::takeSeparatorLine(bool lineEnded)
{
    stopIfAsked();
    if (!lineEnded)
        m_mailboxFile.skipRestOfLine();
    refuseLoneCrLineEnds(m_mailboxFile.lineBrokeAtLoneCr());
    countProgress(m_mailboxFile.bytesRead());
    startNextReport();
}

// Writes the line whose head is in m_lineHead to the report, whole.
void MailboxSplit::copyLine(bool lineEnded)
{
    m_reportFile.write(m_lineHead);
    if (lineEnded)
        m_reportFile.endLine();
    else
        m_mailboxFile.copyRestOfLine(m_reportFile);
}

// The line after a separator is the message's first line whatever it holds
// (an empty line when the input has ended), a separator line too.
void MailboxSplit::copyFirstLine()
{
    copyLine(m_mailboxFile.readLineHead(kSeparatorPrefix.size(), m_lineHead));
    if (isSeparatorLine(m_lineHead))
        refuseLoneCrLineEnds(m_mailboxFile.lineBrokeAtLoneCr());
}

// Lines that end in lone CRs, as classic Mac OS mail programs write them, are
// one line by the line rules: a separator line that goes on after a lone CR,
// or a lone CR before the separator prefix anywhere, means that messages
// would be merged into the line before them and their line ends lost. No
// report of the run may stand for such a mailbox, so that it is never
// emptied: they are removed and the run is refused (ExtractRefusal::NotAMailbox).
void MailboxSplit::refuseLoneCrLineEnds(bool separatorLineBrokeAtLoneCr)
{
    if (!separatorLineBrokeAtLoneCr && !m_mailboxFile.loneCrBeforeWatchedSeen())
        return;
    abandon();
    throw ExtractRefused(ExtractRefusal::NotAMailbox);
}

void MailboxSplit::stopIfAsked()
{
    if (!m_watch.stopRequestedNow())
        return;
    abandon();
    throw ExtractStopped();
}

// Gives the run up: the files are closed, whatever their closes find, and
// the report files written so far are removed, so that nothing of the run
// is left to stand for the mailbox.
void MailboxSplit::abandon()
{
    // The reports go whatever the closes find: the one in progress is removed
    // with the others, and the mailbox was only read.
    try {
        m_reportFile.close();
    } catch (const IoError&) {
    }
    try {
        m_mailboxFile.close();
    } catch (const IoError&) {
    }
    // The background flush may still hold the reports (on Windows it closes
    // each one): it ends before they go.
    m_reportsFlush.stop();
    removeReportFiles(m_fileSystem, m_reportFolder, m_result.messageCount, m_watch.progress);
}

// Counts the reports written and the mailbox bytes read so far into the
// progress counters, when there are any.
void MailboxSplit::countProgress(std::uint64_t bytesRead)
{
    if (!m_watch.progress)
        return;
    m_watch.progress->reportsOnDisk.store(m_result.messageCount, std::memory_order_relaxed);
    m_watch.progress->mailboxBytesRead.store(bytesRead, std::memory_order_relaxed);
}

void MailboxSplit::startNextReport()
{
    m_reportFile.close();
    ++m_result.messageCount;
    m_reportFile.open(ReportFileName(m_reportFolder, m_result.messageCount));
    // Once the report folder has proved writable, finished reports go to
    // stable storage while later ones are being written.
    if (m_result.messageCount == 1)
        m_reportsFlush.start(reportFilesFolder(m_reportFolder));
}

void MailboxSplit::finish()
{
    m_reportFile.close();
    m_mailboxFile.close();
    countProgress(m_result.mailboxStamp.size);
    // Every report must be on stable storage before the mailbox may be emptied.
    m_reportsFlush.finish();
}

}  // namespace

SplitResult splitMailbox(FileSystem& fileSystem, const std::string& mailboxPath, const std::string& reportFolder,
                         const ExtractWatch& watch)
{
    return MailboxSplit(fileSystem, reportFolder, watch).run(mailboxPath);
}

}  // namespace corvinel
