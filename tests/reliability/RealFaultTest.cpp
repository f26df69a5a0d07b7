// Faults made real on this machine, one run of the Extract action each, in a
// child process: a full disk (a tiny tmpfs in a private mount namespace), too
// many open files (a lowered limit), access refused (root's powers over file
// permissions given up) and files held by another program (a lock held by
// another process). Each must give its code and lose no message. Faults the
// machine cannot make are skipped with the reason, never passed.
//
// Already covered next to the code they concern: an unreadable mailbox, a
// report folder that may not be written and a mailbox held for writing by
// another program (tests/extract), a mailbox appended to between the split and
// the reset (tests/extract, and at every call in EveryCallTest.cpp).
#include "ExtractScene.h"
#include "extract/MailboxNames.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvinel::test {
namespace {

// What a child returns when this machine cannot make the fault.
constexpr int kCannotMakeFault = 254;

// Ten messages of about 3 KB each: a few fill a tiny tmpfs.
std::string tenMessages()
{
    std::string mailbox;
    for (int n = 1; n <= 10; ++n) {
        mailbox += "From ???@??? message " + std::to_string(n) + "\r\n";
        for (int line = 0; line < 50; ++line)
            mailbox += "message " + std::to_string(n) + " line " + std::to_string(line) + std::string(40, '.') + "\r\n";
    }
    return mailbox;
}

// Every file under `folder` by its name there, those of its folders (the
// sweep's kept folder) included.
std::map<std::string, std::string> filesOf(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = readFile(entry.path().string());
    return files;
}

void replaceFilesOf(const std::string& folder, const std::map<std::string, std::string>& files)
{
    for (const std::string& name : folderEntries(folder))
        std::filesystem::remove_all(folder + name);
    for (const auto& [name, bytes] : files) {
        std::filesystem::create_directories(std::filesystem::path(folder + name).parent_path());
        writeFile(folder + name, bytes);
    }
}

// Mounts a tmpfs with `options` over `folder` in a mount namespace of this
// process alone, keeping the files the folder held.
bool mountTinyTmpfs(const std::string& folder, const std::string& options)
{
    const std::map<std::string, std::string> files = filesOf(folder);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("mode=0777," + options).c_str()) != 0)
        return false;
    replaceFilesOf(folder, files);
    return true;
}

// Lowers the limit on open files so that only `more` further files can be
// opened besides those open now.
bool allowOpenFiles(int more)
{
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    if (lowestFree < 0 || ::close(lowestFree) != 0)
        return false;
    const rlimit limit{static_cast<rlim_t>(lowestFree + more), static_cast<rlim_t>(lowestFree + more)};
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

struct RealFault {
    const char* name;
    // A tmpfs with these options over the mailbox folder or the report
    // folder, or none.
    const char* tmpfsOptions;
    bool tmpfsOverMailFolder;
    // In the parent before the run; what it returns lives until the run ends.
    std::function<std::shared_ptr<void>(ExtractScene&)> prepare;
    // In the child before the run; false when the fault cannot be made here.
    std::function<bool()> inChild;
    int code;
    Outcome outcome;
    friend void PrintTo(const RealFault& f, std::ostream* out) { *out << f.name; }
};

std::shared_ptr<void> nothing(ExtractScene&)
{
    return nullptr;
}

bool nothingInChild()
{
    return true;
}

std::function<std::shared_ptr<void>(ExtractScene&)> makeReadOnly(std::string (ExtractScene::*path)() const)
{
    return [path](ExtractScene& scene) {
        ::chmod((scene.*path)().c_str(), 0444);
        return nullptr;
    };
}

// Another program holds `name` open: for writing (exclusive) or reading.
std::function<std::shared_ptr<void>(ExtractScene&)> heldByAnotherProgram(std::function<std::string(ExtractScene&)> name,
                                                                       bool exclusive)
{
    return [name, exclusive](ExtractScene& scene) {
        const std::string path = name(scene);
        if (!fileExists(path))
            writeFile(path, "held by another program");
        return std::make_shared<LockHoldingChild>(path, exclusive);
    };
}

const RealFault kRealFaults[] = {
    {"DiskFullWritingReports", "size=16k", false, nothing, nothingInChild, io_code::kDiskFull,
     Outcome::FailedUntouched},
    {"NoInodeForAReportFile", "nr_inodes=4", false, nothing, nothingInChild, io_code::kDiskFull,
     Outcome::FailedUntouched},
    // The table of contents is made, and held, before a report is swept: no
    // room for it ends the run there, and a retry has nothing to sweep away.
    {"NoInodeForTheTableOfContents", "nr_inodes=2", true,
     [](ExtractScene& scene) {
         ::unlink(scene.tocPath().c_str());
         scene.tocBefore.reset();
         return nullptr;
     },
     nothingInChild, io_code::kDiskFull, Outcome::FailedUntouched},
    {"TooManyOpenFilesForTheMailbox", nullptr, false, nothing, [] { return allowOpenFiles(0); },
     io_code::kTooManyOpenFiles, Outcome::FailedUntouched},
    {"TooManyOpenFilesForAReport", nullptr, false, nothing, [] { return allowOpenFiles(1); },
     io_code::kTooManyOpenFiles, Outcome::FailedUntouched},
    {"ReadOnlyMailbox", nullptr, false, makeReadOnly(&ExtractScene::mailboxPath), dropFileAccessPowers,
     io_code::kAccessDenied, Outcome::FailedUntouched},
    {"ReadOnlyTableOfContents", nullptr, false, makeReadOnly(&ExtractScene::tocPath), dropFileAccessPowers,
     io_code::kAccessDenied, Outcome::FailedUntouched},
    {"MailboxReadByAnotherProgram", nullptr, false,
     heldByAnotherProgram([](ExtractScene& scene) { return scene.mailboxPath(); }, false), nothingInChild,
     io_code::kSharingViolation, Outcome::FailedUntouched},
    // The sweep stops at the missing number 4, so number 5 is still there,
    // held, when the fifth message is written.
    {"ReportFileHeldByAnotherProgram", nullptr, false,
     heldByAnotherProgram([](ExtractScene& scene) { return ReportFileName(scene.reports.path(), 5); }, true),
     nothingInChild, io_code::kSharingViolation, Outcome::FailedUntouched},
};

class RealFaults : public testing::TestWithParam<RealFault> {};

TEST_P(RealFaults, GiveTheirCodeAndLoseNoMessage)
{
    const RealFault& fault = GetParam();
    if (kSanitizedBuild && fault.code == io_code::kTooManyOpenFiles)
        GTEST_SKIP() << "the sanitizers' runtime needs free file descriptors of its own";
    ExtractScene scene(tenMessages());
    TempFolder after;  // what the tmpfs held, saved by the child
    const std::string tmpfsFolder = fault.tmpfsOverMailFolder ? scene.mail.path() : scene.reports.path();
    int code = 0;
    {
        const std::shared_ptr<void> held = fault.prepare(scene);
        code = runInChild([&] {
            if (fault.tmpfsOptions && !mountTinyTmpfs(tmpfsFolder, fault.tmpfsOptions))
                return kCannotMakeFault;
            if (!fault.inChild())
                return kCannotMakeFault;
            scene.run();
            if (fault.tmpfsOptions)
                replaceFilesOf(after.path(), filesOf(tmpfsFolder));
            return scene.code;
        });
    }
    if (code == kCannotMakeFault)
        GTEST_SKIP() << "this machine cannot make the fault " << fault.name
                     << (fault.tmpfsOptions ? " (mounting a tmpfs needs root and a mount namespace)" : "");
    ::chmod(scene.mailboxPath().c_str(), 0666);
    ::chmod(scene.tocPath().c_str(), 0666);
    if (fault.tmpfsOptions)
        replaceFilesOf(tmpfsFolder, filesOf(after.path()));

    EXPECT_EQ(code, fault.code);
    scene.code = code;
    Outcome outcome;
    ASSERT_TRUE(keepsEveryMessage(scene, &outcome));
    ASSERT_TRUE(keepsEveryOldReport(scene));
    EXPECT_EQ(outcome, fault.outcome);
    EXPECT_EQ(lostMessages(scene), 0u);
    ASSERT_TRUE(runsAgainCleanly(scene));
}

INSTANTIATE_TEST_SUITE_P(Reliability, RealFaults, testing::ValuesIn(kRealFaults),
                         [](const testing::TestParamInfo<RealFault>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace corvinel::test
