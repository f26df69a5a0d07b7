// The settings save with each of its file calls in turn failing or killing
// the process, and with a real full disk: a save that fails leaves the old
// settings file as it was, a killed save leaves the old file or the complete
// new one, and the next save works.
#include "FaultInjectingFileSystem.h"
#include "TestSupport.h"
#include "settings/Settings.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <tuple>

#ifndef _WIN32
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvinel::test {
namespace {

using Fault = FaultInjectingFileSystem::Fault;

const std::string kOldContent = "/old/mail/\r\n/old/reports/\r\n";
const std::string kNewContent = "/new/mail/\r\n/new/reports/\r\n";

// A fresh folder as the current directory, where the settings file lives,
// holding an old settings file or none.
class SettingsFolder {
public:
    explicit SettingsFolder(bool withOldFile)
    {
        m_previousDirectory = std::filesystem::current_path().string();
        std::filesystem::current_path(m_folder.path());
        if (withOldFile)
            before = kOldContent;
        if (before)
            writeFile(iniPath(), *before);
    }
    ~SettingsFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previousDirectory, ignored);
    }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    const std::string& path() const { return m_folder.path(); }
    std::string iniPath() const { return m_folder / "Corvinel.ini"; }
    std::optional<std::string> fileNow() const
    {
        return fileExists(iniPath()) ? std::optional<std::string>(readFile(iniPath())) : std::nullopt;
    }

    // Saves the new folders; 0 or the code of the failure.
    static int save(FileSystem& fileSystem = systemFileSystem())
    {
        Settings settings(fileSystem);
        settings.storeMailboxEditText("/new/mail/");
        settings.storeReportEditText("/new/reports/");
        return ioErrorCodeOf([&] { settings.save(); });
    }

    std::optional<std::string> before;

private:
    TempFolder m_folder;
    std::string m_previousDirectory;
};

// The next save, without faults, writes the new file and leaves nothing else.
testing::AssertionResult savesAgainCleanly(const SettingsFolder& folder)
{
    if (const int code = SettingsFolder::save())
        return testing::AssertionFailure() << "the next save failed with " << code;
    if (folder.fileNow() != kNewContent)
        return testing::AssertionFailure() << "the next save wrote something else";
    if (folderEntries(folder.path()) != std::vector<std::string>{"Corvinel.ini"})
        return testing::AssertionFailure() << "the next save left other files beside the settings file";
    Settings loaded;
    loaded.load();
    if (loaded.folders().EudoraSpamMailboxLocation != "/new/mail/" ||
        loaded.folders().SpamcopReportingFileLocation != "/new/reports/")
        return testing::AssertionFailure() << "the saved folders do not load back";
    return testing::AssertionSuccess();
}

std::string oldFileName(bool withOldFile)
{
    return withOldFile ? "OldFile" : "NoOldFile";
}

class SaveEveryCall : public testing::TestWithParam<std::tuple<bool, FaultKind>> {};

TEST_P(SaveEveryCall, AFailedSaveKeepsTheOldFile)
{
    const auto& [withOldFile, kind] = GetParam();
    std::uint64_t runs = 0;
    std::uint64_t failed = 0;
    for (std::uint64_t call = 1;; ++call) {
        SettingsFolder folder(withOldFile);
        FaultInjectingFileSystem fileSystem;
        fileSystem.injectAt(call, kind.fault, kind.code);
        const int code = SettingsFolder::save(fileSystem);
        ++runs;
        SCOPED_TRACE("call " + std::to_string(call) + ": " + fileSystem.failedCallText());
        if (code != 0) {
            ++failed;
            ASSERT_EQ(code, kind.code);
            ASSERT_EQ(folder.fileNow(), folder.before) << "a failed save changed the settings file";
        } else {
            ASSERT_EQ(folder.fileNow(), kNewContent);
        }
        ASSERT_TRUE(savesAgainCleanly(folder));
        if (!fileSystem.reached()) {
            ASSERT_EQ(code, 0);
            break;
        }
    }
    EXPECT_GT(failed, 0u);
    std::cout << "[ campaign ] settings save, " << oldFileName(withOldFile) << ", " << kind.name << ": " << runs
              << " runs, " << failed << " failed, each leaving the settings file as it was\n";
}

INSTANTIATE_TEST_SUITE_P(Reliability, SaveEveryCall, testing::Combine(testing::Bool(), testing::ValuesIn(campaignFaultKinds())),
                         [](const testing::TestParamInfo<SaveEveryCall::ParamType>& testCase) {
                             return oldFileName(std::get<0>(testCase.param)) + "_" + std::get<1>(testCase.param).name;
                         });

#ifndef _WIN32
// A killed save and a real full disk need fork and mount namespaces.
class SaveKilledAtEveryCall : public testing::TestWithParam<bool> {};

TEST_P(SaveKilledAtEveryCall, LeavesTheOldFileOrTheCompleteNewOne)
{
    std::uint64_t kills = 0;
    for (std::uint64_t call = 1;; ++call) {
        SettingsFolder folder(GetParam());
        const pid_t pid = ::fork();
        if (pid == 0) {
            FaultInjectingFileSystem fileSystem;
            fileSystem.injectAt(call, Fault::Kill);
            ::_exit(SettingsFolder::save(fileSystem) == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        SCOPED_TRACE("killed at call " + std::to_string(call));
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        const std::optional<std::string> now = folder.fileNow();
        ASSERT_TRUE(now == folder.before || now == kNewContent);
        ASSERT_TRUE(savesAgainCleanly(folder));
        if (!killed)
            break;
        ++kills;
    }
    std::cout << "[ campaign ] settings save, " << oldFileName(GetParam()) << ", kill: " << kills + 1
              << " runs, old or new file whole each time\n";
}

INSTANTIATE_TEST_SUITE_P(Reliability, SaveKilledAtEveryCall, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& testCase) { return oldFileName(testCase.param); });

// A real full disk: a tmpfs over the settings folder, in a mount namespace of
// a child process, with no room for the new file's data or no inode for it.
class SaveOnAFullDisk : public testing::TestWithParam<const char*> {};

TEST_P(SaveOnAFullDisk, Fails101AndKeepsTheOldFile)
{
    constexpr int kCannotMakeFault = 254;
    SettingsFolder folder(true);
    TempFolder after;
    const int code = runInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, GetParam()) != 0 ||
            ::chdir(folder.path().c_str()) != 0)
            return kCannotMakeFault;
        writeFile(folder.iniPath(), kOldContent);
        const int saveCode = SettingsFolder::save();
        for (const std::string& name : folderEntries(folder.path()))
            writeFile(after / name, readFile(folder.path() + name));
        return saveCode;
    });
    if (code == kCannotMakeFault)
        GTEST_SKIP() << "this machine cannot mount a tmpfs in a mount namespace of its own (needs root)";
    EXPECT_EQ(code, io_code::kDiskFull);
    EXPECT_EQ(folderEntries(after.path()), std::vector<std::string>{"Corvinel.ini"});
    EXPECT_EQ(readFile(after / "Corvinel.ini"), kOldContent);
}

INSTANTIATE_TEST_SUITE_P(Reliability, SaveOnAFullDisk, testing::Values("size=4k,mode=0777", "nr_inodes=2,mode=0777"),
                         [](const testing::TestParamInfo<const char*>& testCase) {
                             return std::string(testCase.param[0] == 's' ? "NoRoomForData" : "NoInodeForTheNewFile");
                         });
#endif

}  // namespace
}  // namespace corvinel::test
