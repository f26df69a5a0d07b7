/*
 * Sets up mailbox and report folders, runs the Extract action on them and judges the result from
 * the files left on disk. The constructor records the starting bytes, run() records how the action
 * ended, and the checks compare both with the folders and with the reports modelReports expects.
 * The loss and old-report checks must come before runsAgainCleanly, which replaces the recorded
 * mailbox and the result. Campaigns pass each verdict to a CampaignTally for their summary line.
 */
#include "ExtractScene.h"

#include "MailboxModel.h"
#include "extract/ExtractAction.h"
#include "extract/MailboxNames.h"
#include "textfile/IoError.h"

#include <filesystem>
#include <set>
#include <sstream>

namespace corvinel::test {

namespace {

// The body length varies with the number: message 7 gets 7 % 5 + 1 = 3 body lines. Minutes wrap at
// 60 and are not padded, so message 120 has "10:0:00".
std::string numberedMessages(int count)
{
    std::string mailbox;
    for (int n = 1; n <= count; ++n) {
        mailbox += "From ???@??? Mon Dec 14 10:" + std::to_string(n % 60) + ":00 2026\r\n";
        mailbox += "Subject: message " + std::to_string(n) + "\r\n\r\n";
        for (int line = 0; line <= n % 5; ++line)
            mailbox += "body line " + std::to_string(line) + " of message " + std::to_string(n) + "\r\n";
    }
    return mailbox;
}

std::string mixedLineEnds()
{
    // The second separator is followed at once by a line starting with the same text. The space
    // after \x1a matters: without it the C of "Ctrl-Z" would be read as another hex digit. The NUL
    // is added as a char, because a literal converted to a string would end there.
    std::string mailbox = "From ???@???\nLF only\nsecond line\n";
    mailbox += "From ???@???\r\nFrom ???@??? right after a separator\r\n\r\nCR LF\r\n";
    mailbox += "From ???@???\r\r\nx line with a lone\rCR\nlone\rCR\r\nCR CR LF\r\r\n\x1a Ctrl-Z\r\n";
    mailbox += std::string("nul ") + '\0' + " inside\n";
    // Larger than the write buffer: its report is written in several pieces.
    mailbox += "From ???@???\n";
    // Even lines end in LF and odd ones in CR LF. At about 60 bytes a line, this message is some
    // 360 KB.
    for (int line = 0; line < 6000; ++line)
        mailbox += "line " + std::to_string(line) + std::string(50, 'x') + (line % 2 ? "\r\n" : "\n");
    mailbox += "From ???@???\r\nno final line end";
    return mailbox;
}

std::string oldReport(std::uint64_t n)
{
    return "old report " + std::to_string(n);
}

// A missing file and an empty one both give an empty string; only `exists` tells them apart.
std::string optionalFile(const std::string& path, bool& exists)
{
    exists = fileExists(path);
    return exists ? readFile(path) : std::string();
}

}  // namespace

const std::vector<CampaignMailbox>& campaignMailboxes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The names become parts of gtest test names, so they may hold only letters, digits and
    // underscores.
    static const std::vector<CampaignMailbox> mailboxes = {
        {"small", "From ???@??? Mon Dec 14 10:00:00 2026\r\nSubject: one\r\n\r\nbody one\r\n"
                  "From ???@??? Mon Dec 14 10:01:00 2026\r\nSubject: two\r\n\r\nbody two\r\n"
                  "From ???@??? Mon Dec 14 10:02:00 2026\r\nSubject: three\r\n\r\nbody three\r\n"},
        {"separator_last", "From ???@???\r\nSubject: only\r\n\r\nbody\r\nFrom ???@???\r\n"},
        {"messages_120", numberedMessages(120)},
        {"mixed_line_ends", mixedLineEnds()},
    };
    return mailboxes;
}

ExtractScene::ExtractScene(const std::string& mailbox) : ExtractScene(mailbox, testing::TempDir(), testing::TempDir()) {}

// Members are initialized in the order of their declaration, so both folders exist before their
// paths are copied into `folders`. tocBefore already has its default value when the body reads it.
ExtractScene::ExtractScene(const std::string& mailbox, const std::string& mailParent, const std::string& reportParent)
    : mail(mailParent), reports(reportParent), folders{mail.path(), reports.path()}, mailboxBefore(mailbox)
{
    writeFile(mailboxPath(), mailbox);
    writeFile(tocPath(), *tocBefore);
    // The old reports take the names of the first three new ones, so a run has to deal with
    // occupied names.
    for (std::uint64_t n = 1; n <= 3; ++n)
        writeFile(ReportFileName(reports.path(), n), oldReport(n));
}

void ExtractScene::run(FileSystem& fileSystem)
{
    const std::string mailboxText = folders.EudoraSpamMailboxLocation;
    const std::string reportText = folders.SpamcopReportingFileLocation;
    // Clears the count of an earlier run. The lambda sets it only if the action returns, so a run
    // that throws leaves it empty.
    count.reset();
    const IoFailure failure = ioFailureOf(
        [&] { count = extractEmailMessages(folders, ExtractInputs{mailboxText, reportText, {}}, fileSystem); });
    code = failure.code;
    refusal = failure.refusal;
}

// Message n is compared with report file n alone, so two identical messages still need a file
// each. A missing file counts the same as one with wrong bytes.
std::size_t messagesWithoutReport(const ExtractScene& scene)
{
    const std::vector<std::string> expected = modelReports(scene.mailboxBefore);
    std::size_t missing = 0;
    for (std::size_t n = 1; n <= expected.size(); ++n) {
        const std::string name = ReportFileName(scene.reports.path(), n);
        if (!fileExists(name) || readFile(name) != expected[n - 1])
            ++missing;
    }
    return missing;
}

std::size_t lostMessages(const ExtractScene& scene)
{
    bool mailboxExists = false;
    const std::string mailboxNow = optionalFile(scene.mailboxPath(), mailboxExists);
    // With the mailbox whole, nothing is lost, even if some report files were already written.
    if (mailboxExists && mailboxNow == scene.mailboxBefore)
        return 0;
    std::size_t lost = messagesWithoutReport(scene);
    // A mailbox neither whole nor empty has lost something, whatever the
    // report files hold.
    if (!mailboxExists || !mailboxNow.empty())
        lost = std::max<std::size_t>(lost, 1);
    // With three messages and only reports 1 and 2 exact, an emptied mailbox gives 1. A mailbox
    // cut short gives at least 1, even when all three reports are exact.
    return lost;
}

testing::AssertionResult keepsEveryMessage(const ExtractScene& scene, Outcome* outcome)
{
    // Past this check the mailbox exists and is either as it was or empty, and the cases below
    // rely on that. `outcome` is written only when the verdict is a success.
    if (const std::size_t lost = lostMessages(scene))
        return testing::AssertionFailure() << lost << " message(s) lost (code " << scene.code << ")";
    bool mailboxExists = false;
    bool tocExists = false;
    const std::string mailboxNow = optionalFile(scene.mailboxPath(), mailboxExists);
    const std::string tocNow = optionalFile(scene.tocPath(), tocExists);
    const std::string& block = expectedTocBlock();
    const bool tocAsBefore = scene.tocBefore ? tocExists && tocNow == *scene.tocBefore : !tocExists;

    if (scene.code == 0) {
        if (!mailboxNow.empty())
            return testing::AssertionFailure() << "succeeded but the mailbox still holds " << mailboxNow.size() << " bytes";
        if (tocNow != block)
            return testing::AssertionFailure() << "succeeded but the table of contents is not the block";
        const std::size_t expected = modelReports(scene.mailboxBefore).size();
        // The count is optional here: a run in a child process sets it only in the child's memory,
        // so the parent's scene has none.
        if (scene.count && *scene.count != expected)
            return testing::AssertionFailure() << "succeeded with count " << *scene.count << ", not " << expected;
        if (outcome)
            *outcome = Outcome::Succeeded;
        return testing::AssertionSuccess();
    }
    if (mailboxNow == scene.mailboxBefore) {
        if (!tocAsBefore)
            return testing::AssertionFailure() << "failed with " << scene.code
                                               << " and the mailbox whole, but the table of contents changed";
        if (outcome)
            *outcome = Outcome::FailedUntouched;
        return testing::AssertionSuccess();
    }
    // Emptied (lostMessages found every message in its report file): only the
    // rewrite of the table of contents, or the close of the emptied mailbox,
    // may have failed.
    // A prefix of the block: the write stopped short, or (the whole block) the
    // close after it failed.
    const bool tocPartOfBlock = tocExists && tocNow.size() <= block.size() && block.compare(0, tocNow.size(), tocNow) == 0;
    // The old contents pass because the run may have ended before the rewrite began. An empty file
    // passes as a prefix of length 0, as does one holding only the first 40 bytes of the block.
    if (!tocAsBefore && !tocPartOfBlock)
        return testing::AssertionFailure() << "failed with " << scene.code
                                           << " after emptying the mailbox, with a table of contents of "
                                           << tocNow.size() << " bytes that is neither the old one nor part of the block";
    if (outcome)
        *outcome = Outcome::FailedAfterEmptying;
    return testing::AssertionSuccess();
}

testing::AssertionResult keepsEveryOldReport(const ExtractScene& scene)
{
    std::set<std::string> found;
    // Files are matched by their whole contents, so a moved report is found under any name or
    // subfolder. is_regular_file follows links, hence the extra test that keeps a link from
    // standing in for the report itself.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scene.reports.path()))
        if (entry.is_regular_file() && !entry.is_symlink())
            found.insert(readFile(entry.path().string()));
    for (std::uint64_t n = 1; n <= 3; ++n)
        if (found.count(oldReport(n)) == 0)
            return testing::AssertionFailure() << "old report " << n << " is nowhere under the report folder";
    return testing::AssertionSuccess();
}

testing::AssertionResult runsAgainCleanly(ExtractScene& scene)
{
    // Expectations start from what the mailbox holds now, since the previous run may have emptied
    // it or another program added to it. This must be read before the run, which empties it.
    scene.mailboxBefore = readFile(scene.mailboxPath());
    const std::vector<std::string> expected = modelReports(scene.mailboxBefore);
    scene.run();
    if (scene.code != 0)
        return testing::AssertionFailure() << "the next run failed with " << scene.code;
    // Unlike in keepsEveryMessage, a missing count is a failure, because this run takes place in
    // the same process.
    if (!scene.count || *scene.count != expected.size())
        return testing::AssertionFailure() << "the next run counted " << scene.count.value_or(0) << ", not "
                                           << expected.size();
    for (std::size_t n = 1; n <= expected.size(); ++n)
        if (readFile(ReportFileName(scene.reports.path(), n)) != expected[n - 1])
            return testing::AssertionFailure() << "the next run wrote report " << n << " wrong";
    if (!readFile(scene.mailboxPath()).empty() || readFile(scene.tocPath()) != expectedTocBlock())
        return testing::AssertionFailure() << "the next run did not reset the mailbox";
    return testing::AssertionSuccess();
}

void CampaignTally::add(Outcome outcome)
{
    // Every run counts once here and once under its outcome, so the three outcomes add up to
    // `runs`. messagesLost is left to the caller, which adds the result of lostMessages itself.
    ++runs;
    switch (outcome) {
    case Outcome::Succeeded: ++succeeded; break;
    case Outcome::FailedUntouched: ++failedUntouched; break;
    case Outcome::FailedAfterEmptying: ++failedAfterEmptying; break;
    }
}

std::string CampaignTally::summary(const std::string& what) const
{
    std::ostringstream out;
    out << what << ": " << runs << " runs (" << succeeded << " succeeded, " << failedUntouched
        << " failed with the mailbox untouched, " << failedAfterEmptying
        << " failed after emptying it), " << messagesLost << " messages lost";
    return out.str();
}

}  // namespace corvinel::test
