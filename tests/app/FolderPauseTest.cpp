// The pause after a run that emptied the mailbox as every copy of the
// program on one report folder keeps it: the rule over two copies, the
// records in their folder, and two real processes sharing them.
#include "TestSupport.h"
#include "app/shared/FolderPause.h"
#include "app/shared/PressPause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvinel {
namespace {

using namespace std::chrono_literals;
using Clock = FolderPause::Clock;

// ---- The rule over two copies

// What happens in one copy, in milliseconds: a press of Extract (handled at
// `handledAt` when that is later), the second click of a double-click
// (which presses nothing by itself), or the end of its run, which emptied
// the mailbox or not. Every copy works on report folder 1 unless told.
struct CopyEvent {
    enum Kind { Press, SecondClick, RunEmptied, RunEmptiedNothing };
    int copy;
    Kind kind;
    int at;
    int handledAt = 0;
    std::uint64_t folder = 1;
};

struct SharedPauseCase {
    const char* name;
    std::vector<CopyEvent> events;
    // The times of the presses that start a run.
    std::vector<int> runsAt;
    friend void PrintTo(const SharedPauseCase& c, std::ostream* out) { *out << c.name; }
};

class SharedPause : public testing::TestWithParam<SharedPauseCase> {};

// Each copy decides as the form's logic does: its own guard, asking the
// folder's pause at each press, and recording its run's end there.
TEST_P(SharedPause, HoldsPressesInEveryCopyOnTheFolder)
{
    const test::TempFolder folder;
    FilePauseRecords records(std::filesystem::path(folder / "records"));
    const auto zero = Clock::time_point() + 100s;
    const auto time = [&](int ms) { return zero + std::chrono::milliseconds(ms); };
    const std::chrono::milliseconds doubleClickInterval = 500ms;
    PressPause copies[2];
    std::vector<int> runsAt;
    for (const CopyEvent& event : GetParam().events) {
        PressPause& guard = copies[event.copy];
        FolderPause pause(records, {{0, event.folder}}, time(std::max(event.at, event.handledAt)),
                          PressPause::pauseFor(doubleClickInterval));
        switch (event.kind) {
        case CopyEvent::Press:
            if (guard.takePress(time(event.at), doubleClickInterval, &pause))
                runsAt.push_back(event.at);
            break;
        case CopyEvent::SecondClick:
            guard.notePress(time(event.at), &pause);
            break;
        case CopyEvent::RunEmptied:
            guard.runEnded(time(event.at), true);
            pause.runEnded(time(event.at));
            break;
        case CopyEvent::RunEmptiedNothing:
            guard.runEnded(time(event.at), false);
            break;
        }
    }
    EXPECT_EQ(runsAt, GetParam().runsAt);
}

constexpr auto kPress = CopyEvent::Press;
constexpr auto kSecondClick = CopyEvent::SecondClick;
constexpr auto kEmptied = CopyEvent::RunEmptied;
constexpr auto kEmptiedNothing = CopyEvent::RunEmptiedNothing;

INSTANTIATE_TEST_SUITE_P(
    FolderPause, SharedPause,
    testing::ValuesIn(std::vector<SharedPauseCase> {
        // The second copy's press within the pause is held and starts the
        // pause anew: the next, 800 ms later, is held too.
        {"PressesInTheOtherCopyWithinThePause",
         {{0, kPress, 0}, {0, kEmptied, 20}, {1, kPress, 700}, {1, kPress, 1500}, {1, kPress, 2600}},
         {0, 2600}},
        {"PressInTheOtherCopyAfterThePause", {{0, kPress, 0}, {0, kEmptied, 20}, {1, kPress, 1020}}, {0, 1020}},
        {"PressInTheOtherCopyJustWithinThePause", {{0, kPress, 0}, {0, kEmptied, 20}, {1, kPress, 1019}}, {0}},
        {"RunThatEmptiedNothing", {{0, kPress, 0}, {0, kEmptiedNothing, 20}, {1, kPress, 100}}, {0, 100}},
        // Made while the first copy's run went on, handled after its end.
        {"PressMadeDuringTheOtherCopysRun",
         {{0, kPress, 0}, {0, kEmptied, 3000}, {1, kPress, 1500, 3100}, {1, kPress, 4100}},
         {0, 4100}},
        {"SecondClickInTheOtherCopy",
         {{0, kPress, 0}, {0, kEmptied, 20}, {1, kPress, 400}, {1, kSecondClick, 600}, {1, kPress, 1500},
          {1, kPress, 2600}},
         {0, 2600}},
        // The held presses of either copy hold the next press of the other.
        {"BothCopiesInTurn",
         {{0, kPress, 0}, {0, kEmptied, 20}, {1, kPress, 500}, {0, kPress, 1200}, {1, kPress, 1900},
          {0, kPress, 3000}},
         {0, 3000}},
        {"AnotherReportFolder", {{0, kPress, 0}, {0, kEmptied, 20}, {1, kPress, 300, 0, 2}}, {0, 300}},
        // A moment later than now was recorded before the system last
        // started (the steady clock began again): it holds nothing.
        {"RecordFromBeforeTheSystemStarted", {{0, kPress, 49980}, {0, kEmptied, 50000}, {1, kPress, 100}},
         {49980, 100}},
    }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- The records' folder

#ifndef _WIN32
// Made for the user alone; one that others may write to is not used, as
// they could put a record there that holds every press.
TEST(PauseRecords, AreKeptOnlyInAFolderOfTheUsersAlone)
{
    const test::TempFolder folder;
    const std::string recordsFolder = folder / "records";
    FilePauseRecords records {std::filesystem::path(recordsFolder)};
    const auto recorded = [&records] {
        std::optional<Clock::time_point> seen;
        records.change({{1, 2}}, [&seen](std::optional<Clock::time_point> moment) {
            seen = moment;
            return Clock::time_point() + 5s;
        });
        return seen;
    };
    EXPECT_EQ(recorded(), std::nullopt);
    EXPECT_EQ(recorded(), Clock::time_point() + 5s);
    struct stat info {};
    ASSERT_EQ(::stat(recordsFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::chmod(recordsFolder.c_str(), 0777), 0);
    EXPECT_EQ(recorded(), std::nullopt);
}
#endif

// A file system may give a folder made where another was removed the
// identity of the one that is gone (ext4 gives its inode number again at
// once): its record holds nothing for the new folder, whose first press
// runs, and the record is the new folder's from its first moment on.
TEST(PauseRecords, HoldNothingForAFolderMadeAnewWithTheIdentityOfOneRemoved)
{
    const test::TempFolder folder;
    FilePauseRecords records(std::filesystem::path(folder / "records"));
    const std::string reports = folder / "reports/";
    const auto now = Clock::now();
    const auto pausedAs = [&] {
        std::optional<PausedFolder> paused = pausedFolder(systemFileSystem(), reports);
        EXPECT_TRUE(paused.has_value());
        return paused.value_or(PausedFolder {});
    };
    ASSERT_TRUE(std::filesystem::create_directory(reports));
    const PausedFolder removed = pausedAs();
    FolderPause(records, removed, now, 60s).runEnded(now);
    ASSERT_TRUE(FolderPause(records, removed, now, 60s).pressHeld(now, false));

    PausedFolder madeAnew;
    for (int attempt = 0; attempt < 20 && madeAnew.identity != removed.identity; ++attempt) {
        ASSERT_TRUE(std::filesystem::remove(reports));
        ASSERT_TRUE(std::filesystem::create_directory(reports));
        madeAnew = pausedAs();
    }
    if (madeAnew.identity != removed.identity)
        GTEST_SKIP() << "the file system of " << folder.path() << " gives a removed folder's identity to no new one";
    // Wine tells no birth: there the removed folder's record holds the new
    // one's presses for one pause.
    if (madeAnew.birth == 0 && removed.birth == 0)
        GTEST_SKIP() << "the host tells no folder's birth";
    EXPECT_NE(madeAnew.birth, removed.birth);
    EXPECT_FALSE(FolderPause(records, madeAnew, now, 60s).pressHeld(now, false));

    // Its own end holds its presses, and no longer the gone folder's.
    FolderPause(records, madeAnew, now, 60s).runEnded(now);
    EXPECT_TRUE(FolderPause(records, madeAnew, now, 60s).pressHeld(now, false));
    EXPECT_FALSE(FolderPause(records, removed, now, 60s).pressHeld(now, false));
}

// ---- Two processes

// Runs the peer program beside this one with `arguments` and gives its exit
// code, or -1 when it could not be run.
int runPeer(const std::vector<std::string>& arguments)
{
#ifdef _WIN32
    char self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string commandLine = "\"" + (std::filesystem::path(std::string(self, length)).parent_path() /
                                      "folder_pause_peer.exe").string() + "\"";
    for (const std::string& argument : arguments)
        commandLine += " \"" + argument + "\"";
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return -1;
    ::CloseHandle(process.hThread);
    DWORD code = 0;
    const bool ended = ::WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                       ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return ended ? static_cast<int>(code) : -1;
#else
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "folder_pause_peer").string();
    std::vector<char*> argv {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
#endif
}

// Copies of the program that each end before the next starts, on the steady
// clock that every process reads alike: a run's end holds the next copy's
// press, that press holds the one after, and only a full pause lets a press
// run. Where a pause must end between two processes, the moments are given
// to them, so that however long a process takes to start (Wine on a busy
// machine) each press falls where the case puts it.
TEST(PauseRecords, ArePassedFromOneProcessToTheNext)
{
    const test::TempFolder folder;
    const std::string records = folder / "records";
    const std::string reports = folder.path();
    const auto peer = [&](const std::vector<std::string>& command, const std::string& reportFolder = {}) {
        std::vector<std::string> arguments {records, reportFolder.empty() ? reports : reportFolder};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return runPeer(arguments);
    };
    // Each at its own now: the second process reads the first one's moment
    // on its own clock.
    ASSERT_EQ(peer({"end"}), 0);
    EXPECT_EQ(peer({"press", "60000"}), 1);
    // Later than the held press by more than 150 ms on its own clock too.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(peer({"press", "150"}), 0);

    // On another report folder, a run's end 10 s ago, and presses after it
    // with a pause of 1.5 s.
    const std::string second = folder / "second/";
    ASSERT_TRUE(std::filesystem::create_directory(second));
    const auto start = Clock::now() - 10s;
    const auto at = [&](std::chrono::milliseconds after) {
        return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  (start + after).time_since_epoch()).count());
    };
    ASSERT_EQ(peer({"end", at(0ms)}, second), 0);
    EXPECT_EQ(peer({"press", "1500", at(1000ms)}, second), 1);
    // 2 s after the run's end, 1 s after the held press.
    EXPECT_EQ(peer({"press", "1500", at(2000ms)}, second), 1);
    EXPECT_EQ(peer({"press", "1500", at(3600ms)}, second), 0);
}

}  // namespace
}  // namespace corvinel
