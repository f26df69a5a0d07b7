// Runs the real Extract action of the core on a copy of a mailbox in a scratch
// folder and prints what it did.
//
//   extract_bench prepare MAILBOX SCRATCH [--old-reports N]
//       Makes SCRATCH/mail/_spam.mbx a copy of MAILBOX (an earlier copy of the
//       same size is kept, as the split alone leaves it unchanged), empties
//       SCRATCH/reports/ and flushes the file system, so that the timed run
//       that follows starts with nothing of this left to write. With
//       --old-reports, N old reports of 5,000 bytes are there for the sweep,
//       and as many in the folder where a sweep before kept its batch.
//   extract_bench split SCRATCH
//       The sweep and the split alone: every report file written and closed,
//       without the flush to stable storage and without the mailbox reset.
//   extract_bench action SCRATCH
//       The whole action as the window runs it: sweep, split, flush, count,
//       reset. The time spent in the flush and in emptying the mailbox is
//       shown apart.
//
// Either run prints one line:
//   action: 20000 messages, 100712345 bytes, 1.234 s (flush 0.412 s, mailbox truncation 0.090 s), 81.6 MB/s, 16207 messages/s
#include "extract/ExtractAction.h"
#include "extract/MailboxNames.h"
#include "extract/MailboxSplitter.h"
#include "extract/ReportFiles.h"
#include "textfile/ForwardingFileSystem.h"
#include "textfile/IoError.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using corvinel::FileSystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The host's file system, with the flush to stable storage either timed or
// left out (the background flush as well), and the truncation of files (the
// emptied mailbox) timed. The flush time is what the action waits for: the
// end of the background flush and the final flush.
class MeasuredFileSystem final : public corvinel::ForwardingFileSystem {
public:
    explicit MeasuredFileSystem(bool flushes) : m_flushes(flushes) {}
    double flushSeconds() const { return m_flushSeconds; }
    double truncateSeconds() const { return m_truncateSeconds; }

    int truncate(Handle h, std::uint64_t size) override
    {
        const Clock::time_point start = Clock::now();
        const int code = m_inner.truncate(h, size);
        m_truncateSeconds += secondsSince(start);
        return code;
    }

    int startStorageFlush(const std::string& folder, Handle& flusher) override
    {
        if (!m_flushes) {
            flusher = kNoFlusher;
            return 0;
        }
        return m_inner.startStorageFlush(folder, flusher);
    }

    int stopStorageFlush(Handle flusher) override
    {
        if (flusher == kNoFlusher)
            return 0;
        const Clock::time_point start = Clock::now();
        const int code = m_inner.stopStorageFlush(flusher);
        m_flushSeconds += secondsSince(start);
        return code;
    }

    int flushStorage(const std::string& folder) override
    {
        if (!m_flushes)
            return 0;
        const Clock::time_point start = Clock::now();
        const int code = m_inner.flushStorage(folder);
        m_flushSeconds += secondsSince(start);
        return code;
    }

private:
    static constexpr Handle kNoFlusher = -2;
    bool m_flushes;
    double m_flushSeconds = 0;
    double m_truncateSeconds = 0;
};

// The size of each old report `prepare --old-reports` writes: a message of
// the standard small input.
constexpr std::size_t kOldReportBytes = 5000;

struct Scratch {
    std::string mailFolder;
    std::string reportFolder;
    std::string mailbox;

    explicit Scratch(const std::string& root)
        : mailFolder(root + "/mail/"), reportFolder(root + "/reports/"),
          mailbox(corvinel::MailboxName(mailFolder))
    {
    }
};

// Says what failed; returns the exit status for it.
int fail(const std::string& what, const std::error_code& error)
{
    std::fprintf(stderr, "extract_bench: %s: %s\n", what.c_str(), error.message().c_str());
    return 1;
}

std::error_code lastError()
{
    return std::error_code(errno, std::generic_category());
}

// Writes report files 1 to `count` of `reportFolder`, each of `bytes` bytes,
// as an earlier run leaves them.
int writeOldReports(const std::string& reportFolder, std::uint64_t count, std::size_t bytes)
{
    const std::string body(bytes, 'x');
    for (std::uint64_t n = 1; n <= count; ++n) {
        const std::string name = corvinel::ReportFileName(reportFolder, n);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size()) || ::close(fd) != 0)
            return fail(name, lastError());
    }
    return 0;
}

int prepare(const std::string& source, const Scratch& scratch, std::uint64_t oldReports)
{
    std::error_code error;
    std::filesystem::create_directories(scratch.mailFolder, error);
    if (error)
        return fail(scratch.mailFolder, error);
    struct stat sourceInfo {};
    struct stat copyInfo {};
    if (::stat(source.c_str(), &sourceInfo) != 0)
        return fail(source, lastError());
    const bool copyIsCurrent = ::stat(scratch.mailbox.c_str(), &copyInfo) == 0 &&
                               copyInfo.st_size == sourceInfo.st_size &&
                               copyInfo.st_mtime >= sourceInfo.st_mtime;
    if (!copyIsCurrent) {
        std::filesystem::copy_file(source, scratch.mailbox, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return fail("copying " + source, error);
    }
    std::filesystem::remove_all(scratch.reportFolder, error);
    if (!error)
        std::filesystem::create_directories(scratch.reportFolder, error);
    if (error)
        return fail(scratch.reportFolder, error);
    // The reports of the run before, for the sweep to take, and the batch
    // an earlier sweep kept, which a sweep that takes reports replaces.
    if (oldReports > 0) {
        const std::string kept = corvinel::sweepFolder(scratch.reportFolder, corvinel::kKeptFolderName) + "/";
        std::filesystem::create_directories(kept, error);
        if (error)
            return fail(kept, error);
        if (const int status = writeOldReports(scratch.reportFolder, oldReports, kOldReportBytes))
            return status;
        if (const int status = writeOldReports(kept, oldReports, kOldReportBytes))
            return status;
    }

    const int fd = ::open(scratch.reportFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0)
        return fail("flushing " + scratch.reportFolder, lastError());
    ::close(fd);
    return 0;
}

int run(bool wholeAction, const Scratch& scratch)
{
    struct stat info {};
    if (::stat(scratch.mailbox.c_str(), &info) != 0)
        return fail(scratch.mailbox, lastError());
    const auto bytes = static_cast<std::uint64_t>(info.st_size);

    MeasuredFileSystem fileSystem(wholeAction);
    std::uint64_t messages = 0;
    // Watched as the window watches a run: a stop it may ask for and the
    // progress it reads.
    const std::atomic<bool> stopRequested {false};
    corvinel::ExtractProgress progress;
    const corvinel::ExtractWatch watch {&stopRequested, &progress};
    const Clock::time_point start = Clock::now();
    try {
        if (wholeAction) {
            corvinel::StoredFolders folders{scratch.mailFolder, scratch.reportFolder};
            const corvinel::ExtractInputs inputs{scratch.mailFolder, scratch.reportFolder, watch};
            messages = corvinel::extractEmailMessages(folders, inputs, fileSystem);
        } else {
            corvinel::sweepOldReportFiles(fileSystem, scratch.reportFolder);
            messages = corvinel::splitMailbox(fileSystem, scratch.mailbox, scratch.reportFolder, watch).messageCount;
        }
    } catch (const corvinel::IoError& error) {
        std::fprintf(stderr, "extract_bench: %s\n", error.what());
        return 1;
    }
    const double seconds = secondsSince(start);

    std::printf("%s: %llu messages, %llu bytes, %.3f s", wholeAction ? "action" : "split",
                static_cast<unsigned long long>(messages), static_cast<unsigned long long>(bytes), seconds);
    if (wholeAction)
        std::printf(" (flush %.3f s, mailbox truncation %.3f s)", fileSystem.flushSeconds(), fileSystem.truncateSeconds());
    // Rates for a person to read: a double's 53 bits hold any count seen here.
    std::printf(", %.1f MB/s, %.0f messages/s\n", static_cast<double>(bytes) / 1e6 / seconds,
                static_cast<double>(messages) / seconds);
    return 0;
}

int usage()
{
    std::fputs("usage: extract_bench prepare MAILBOX SCRATCH [--old-reports N]\n"
               "       extract_bench split|action SCRATCH\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "prepare" && argc == 4)
        return prepare(argv[2], Scratch(argv[3]), 0);
    if (command == "prepare" && argc == 6 && std::string_view(argv[4]) == "--old-reports")
        return prepare(argv[2], Scratch(argv[3]), std::stoull(argv[5]));
    if ((command == "split" || command == "action") && argc == 3)
        return run(command == "action", Scratch(argv[2]));
    return usage();
}
