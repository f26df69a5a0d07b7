// Watches the system calls of one real run of the Extract action with strace
// and checks their order: every report file written and closed, then the
// report folder's file system flushed to stable storage, and only then the
// mailbox truncated and the table of contents rewritten. Flushes of the
// report folder made in the background while reports are still being written
// may come before; the program's own final flush must come after the last
// report, and every flush before the truncation. On a local file system the
// flush is one of the whole file system (syncfs); on a FUSE file system, whose
// syncfs reaches no storage, each report file is flushed on its own, and the
// folder after the last of them was made.
#include "LoopVolume.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sys/vfs.h>
#include <unistd.h>
#include <linux/magic.h>

namespace corvinel::test {
namespace {

struct TracedCall {
    std::string name;   // "write", "syncfs", ...
    std::string path;   // the file or folder of its first argument, from strace -y
    std::string result; // what follows " = "
    std::string line;
};

// The text between the first "<" and the next ">" at or after `from`; empty
// when there is none.
std::string bracketed(const std::string& text, std::size_t from)
{
    const std::size_t open = text.find('<', from);
    const std::size_t close = open == std::string::npos ? open : text.find('>', open);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Lines such as `123 write(4</tmp/r/_spamcop_1.scx>, "one\r\n", 5) = 5`.
std::vector<TracedCall> readTrace(const std::string& path)
{
    std::vector<TracedCall> calls;
    std::ifstream in(path);
    // A call that another thread interrupts is cut in two lines, "pid
    // name(args <unfinished ...>" and "pid <... name resumed>rest"; the two
    // halves are joined into one.
    std::map<std::string, std::string> unfinished;
    const std::string kUnfinished = " <unfinished ...>";
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (endsWith(line, kUnfinished)) {
            unfinished[pid] = line.substr(0, line.size() - kUnfinished.size());
            continue;
        }
        const std::size_t resumed = line.find(" resumed>");
        if (line.find("<... ") != std::string::npos && resumed != std::string::npos) {
            line = unfinished[pid] + line.substr(resumed + 9);
            unfinished.erase(pid);
        }
        const std::size_t start = line.find_first_not_of("0123456789 ");
        const std::size_t paren = line.find('(');
        const std::size_t spacedEquals = line.rfind(" = ");
        if (start == std::string::npos || paren == std::string::npos || spacedEquals == std::string::npos ||
            paren < start)
            continue;
        TracedCall call;
        call.name = line.substr(start, paren - start);
        call.path = bracketed(line, paren);
        call.result = line.substr(spacedEquals + 3);
        call.line = line;
        // An open names its file in its result: "= 3</tmp/m/_spam.mbx>".
        if (call.name == "openat")
            call.path = bracketed(call.result, 0);
        calls.push_back(call);
    }
    return calls;
}


bool isReportFile(const std::string& path)
{
    return path.find("/_spamcop_") != std::string::npos && endsWith(path, ".scx");
}

std::string withoutTrailingSlash(std::string folder)
{
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Whether `folder` lies on a file system whose syncfs reaches its storage, as
// the host layer judges it.
bool onLocalFileSystem(const std::string& folder)
{
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0)
        return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC || type == TMPFS_MAGIC;
}

// Where the report folder is: the test's own temporary folder, or a bindfs
// (FUSE) mount of it.
struct ReportPlace {
    const char* name;
    bool throughBindfs;
    friend void PrintTo(const ReportPlace& place, std::ostream* out) { *out << place.name; }
};

class SystemCalls : public testing::TestWithParam<ReportPlace> {};

TEST_P(SystemCalls, AllReportsAreFlushedBeforeTheMailboxIsTruncated)
{
    const bool fuse = GetParam().throughBindfs;
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed (tools/setup installs it)";
    if (const std::string reason = bindfsMissingReason(); fuse && !reason.empty())
        GTEST_SKIP() << reason;
    TempFolder mail;
    TempFolder underReports;
    TempFolder scratch;
    if (!fuse && !onLocalFileSystem(underReports.path()))
        GTEST_SKIP() << "the temporary folder is on none of ext4, XFS, btrfs and tmpfs";
    TempFolder fuseRoot;
    std::unique_ptr<BindfsMount> bindfs;
    if (fuse)
        bindfs = std::make_unique<BindfsMount>(underReports.path(), fuseRoot.path());
    const std::string reportFolder = fuse ? fuseRoot.path() : underReports.path();
    std::string mailbox;
    // Some 9 MB in all, so that background flushes are also asked for by
    // the amount written, not only by the time passed.
    const int messages = 3000;
    const std::string bodyLine(3000, 'x');
    for (int n = 1; n <= messages; ++n)
        mailbox += "From ???@???\r\nSubject: " + std::to_string(n) + "\r\n\r\nbody " + std::to_string(n) + "\r\n" +
                   bodyLine + "\r\n";
    writeFile(mail / "_spam.mbx", mailbox);

    // LeakSanitizer cannot work under ptrace; the leak check is the test
    // suite's business, not this one's.
    const std::string trace = scratch / "trace.txt";
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 /usr/bin/strace -f -y -qq -o '" + trace +
                                "' -e trace=openat,write,close,fsync,fdatasync,syncfs,ftruncate,rename,unlink '" +
                                CORVINEL_EXTRACT_ONCE + "' '" + mail.path() + "' '" + reportFolder + "' > '" +
                                (scratch / "out.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::vector<TracedCall> calls = readTrace(trace);
    if (calls.empty())
        GTEST_SKIP() << "strace could not trace here: " << readFile(scratch / "out.txt");
    ASSERT_EQ(status, 0) << readFile(scratch / "out.txt");
    ASSERT_EQ(readFile(scratch / "out.txt"), "Message count = " + std::to_string(messages) + "\n");

    const std::string mailboxPath = mail / "_spam.mbx";
    const std::string tocPath = mail / "_spam.toc";
    std::ptrdiff_t lastReportCall = -1;
    // The program's own final flush: the last one made by its main thread.
    // Background flushes come from another thread and may end after it.
    const auto pidOf = [](const TracedCall& c) { return c.line.substr(0, c.line.find(' ')); };
    const std::string mainThread = pidOf(calls.front());
    std::ptrdiff_t finalFlush = -1;
    int flushes = 0;
    std::ptrdiff_t truncation = -1;
    std::ptrdiff_t tocWrite = -1;
    std::set<std::string> reportsWritten;
    std::set<std::string> reportsFlushed;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const TracedCall& c = calls[i];
        const auto at = static_cast<std::ptrdiff_t>(i);
        const bool flush = c.name == "syncfs" || c.name == "fsync" || c.name == "fdatasync";
        if (flush) {
            EXPECT_EQ(truncation, -1) << "flushed after the mailbox was truncated: " << c.line;
        }
        if (isReportFile(c.path) && flush) {
            // Each report on its own: only where a flush of the whole does
            // not reach the storage, and after it was written.
            EXPECT_TRUE(fuse) << c.line;
            EXPECT_EQ(c.name, "fsync");
            EXPECT_EQ(c.result, "0");
            EXPECT_EQ(reportsWritten.count(c.path), 1u) << "flushed before it was written: " << c.line;
            reportsFlushed.insert(c.path);
        } else if (isReportFile(c.path) && pidOf(c) == mainThread &&
                   (c.name == "write" || c.name == "close" || c.name == "openat")) {
            lastReportCall = at;
            if (c.name == "write")
                reportsWritten.insert(c.path);
        } else if (flush) {
            // The folder: its file system as a whole, and on FUSE the folder
            // itself besides.
            EXPECT_EQ(c.path, withoutTrailingSlash(reportFolder));
            EXPECT_TRUE(c.name == "syncfs" || (fuse && c.name == "fsync")) << c.line;
            EXPECT_EQ(c.result, "0");
            if (pidOf(c) == mainThread)
                finalFlush = at;
            ++flushes;
        } else if (c.path == mailboxPath && c.name == "ftruncate") {
            EXPECT_EQ(truncation, -1) << "truncated more than once: " << c.line;
            EXPECT_EQ(c.result, "0");
            truncation = at;
        } else if (c.path == mailboxPath && c.name == "write") {
            ADD_FAILURE() << "the mailbox was written: " << c.line;
        } else if (c.path == tocPath && c.name == "write") {
            tocWrite = at;
        }
        if (c.name == "openat" && c.path == mailboxPath) {
            EXPECT_EQ(c.line.find("O_TRUNC"), std::string::npos) << "opening emptied the mailbox: " << c.line;
        }
    }

    EXPECT_EQ(reportsWritten.size(), static_cast<std::size_t>(messages));
    if (fuse) {
        EXPECT_EQ(reportsFlushed, reportsWritten);
    }
    ASSERT_GE(lastReportCall, 0);
    EXPECT_LT(lastReportCall, finalFlush) << "a report file was still being written after the final flush";
    EXPECT_LT(finalFlush, truncation) << "the mailbox was truncated before the report files were flushed";
    EXPECT_LT(truncation, tocWrite);

    std::cout << "[ trace ] " << calls.size() << " calls, " << flushes << " flushes of the report folder, "
              << reportsFlushed.size() << " of report files\n";
    std::cout << "The calls of one run after the last report, in order:\n";
    for (std::size_t i = static_cast<std::size_t>(lastReportCall); i < calls.size(); ++i) {
        const TracedCall& c = calls[i];
        if (c.path.rfind(mail.path(), 0) == 0 || c.path.rfind(withoutTrailingSlash(reportFolder), 0) == 0)
            std::cout << "  " << c.line << '\n';
    }
}

INSTANTIATE_TEST_SUITE_P(Reliability, SystemCalls,
                         testing::Values(ReportPlace{"LocalFileSystem", false}, ReportPlace{"Fuse", true}),
                         [](const testing::TestParamInfo<ReportPlace>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace corvinel::test
