// Fuzz target: the Extract action (line reader, splitter, reset) over any
// mailbox. Byte conservation: the report files, each with the separator line
// that opened its message put back in front, give the mailbox again after its
// line ends are made CR LF (lone CRs dropped). A mailbox that does not begin
// with a separator line, or whose lines end in lone CRs (a lone CR right
// before the separator prefix, a separator line that goes on after a lone
// CR), fails with kNotAMailbox and is left as it was, with no report of the
// run behind. The input's
// first byte sets the size of reads (FuzzInput.h).
#include "FuzzInput.h"
#include "MailboxModel.h"
#include "extract/ExtractAction.h"
#include "extract/MailboxNames.h"
#include "extract/MailboxSplitter.h"
#include "extract/ReportFiles.h"
#include "textfile/IoError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using corvinel::test::MemoryFileSystem;
using corvinel::test::fail;
using corvinel::test::takeFileContent;

// The mailbox's lines: each ends at LF (or at the end of the input, when it
// holds anything), with every CR dropped.
std::vector<std::string> normalisedLines(const std::string& mailbox)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (char c : mailbox) {
        open = true;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
        } else if (c != '\r') {
            line += c;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    MemoryFileSystem fileSystem;
    const std::string mailbox = takeFileContent(data, size, fileSystem);
    const std::string mailboxName = "mail/_spam.mbx";
    const std::string tocName = "mail/_spam.toc";
    fileSystem.files[mailboxName] = mailbox;
    fileSystem.files[tocName] = "old table of contents";
    fileSystem.files[corvinel::ReportFileName("reports/", 1)] = "old report";

    corvinel::StoredFolders folders{"mail/", "reports/"};
    int code = 0;
    corvinel::ExtractRefusal refusal = corvinel::ExtractRefusal::None;
    std::uint64_t count = 0;
    try {
        count = corvinel::extractEmailMessages(folders, {"mail/", "reports/", {}}, fileSystem);
    } catch (const corvinel::IoError& error) {
        code = error.code();
        refusal = corvinel::refusalOf(error);
    }

    // The sweep keeps the old report, whatever the split then does.
    const std::string keptReport =
        corvinel::sweepFolder("reports/", corvinel::kKeptFolderName) + "/" + corvinel::ReportFileName("", 1);
    if (fileSystem.files[keptReport] != "old report")
        fail("the old report was not kept");

    const std::vector<std::string> lines = normalisedLines(mailbox);
    if (!corvinel::test::modelAcceptsMailbox(mailbox)) {
        if (refusal != corvinel::ExtractRefusal::NotAMailbox || code != corvinel::io_code::kFileNotOpen)
            fail("a mailbox without a separator first, or with lone CR line ends, did not fail with 103");
        if (fileSystem.files[mailboxName] != mailbox || fileSystem.files[tocName] != "old table of contents")
            fail("a mailbox that failed was changed");
        if (fileSystem.files.size() != 3)
            fail("a mailbox that failed left report files behind");
        return 0;
    }
    if (code != 0)
        fail("a mailbox that begins with a separator failed");
    if (!fileSystem.files[mailboxName].empty() || fileSystem.files[tocName] != corvinel::test::expectedTocBlock())
        fail("the mailbox was not reset");
    if (fileSystem.files.size() != 3 + count)
        fail("files other than one report per message and the kept old report were left");

    // Put each opening separator line back in front of its report. The line
    // right after an opening separator is never one itself.
    std::string rebuilt;
    std::string normalised;
    std::uint64_t message = 0;
    bool previousOpened = false;
    for (const std::string& line : lines) {
        normalised += line + "\r\n";
        const bool opens = !previousOpened && corvinel::isSeparatorLine(line);
        if (opens) {
            ++message;
            const auto report = fileSystem.files.find(corvinel::ReportFileName("reports/", message));
            if (report == fileSystem.files.end())
                fail("a message has no report file");
            rebuilt += line + "\r\n" + report->second;
        }
        previousOpened = opens;
    }
    // A separator as the last line opens a message that holds one empty line.
    if (previousOpened)
        normalised += "\r\n";
    if (message != count)
        fail("the count is not the number of separator lines that open a message");
    if (rebuilt != normalised)
        fail("the report files do not add up to the mailbox");
    if (corvinel::test::modelReports(mailbox).size() != count)
        fail("the count differs from the reference splitter");
    return 0;
}
