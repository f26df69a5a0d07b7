// The power cuts of PowerCutTest.cpp with the Windows host: the Extract action
// and the settings save built for Windows (power_cut_child.exe) run under
// Wine on the same loop file systems, where Wine turns FlushFileBuffers into
// the system's own fsync. The program stands before each file call and says
// so; this driver then stops its whole process (the background flusher too)
// and cuts. The Windows suite runs it (ctest --preset windows) with the
// program in CORVINEL_POWER_CUT_CHILD and its Wine prefix in WINEPREFIX.
#include "PowerCutRig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace corvinel::test {
namespace {

// A folder as Wine shows it: the root of the Linux file system is drive Z:.
std::string windowsFolder(const std::string& folder)
{
    std::string name = "Z:" + folder;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

std::string wineProgram()
{
    for (const char* candidate : {"/usr/lib/wine/wine64", "/usr/bin/wine64", "/usr/bin/wine"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

// power_cut_child.exe under Wine, talking through two pipes.
class WineStoppingWork : public StoppingWork {
public:
    explicit WineStoppingWork(const std::vector<std::string>& arguments)
    {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipes");
        std::vector<std::string> command = {wineProgram(), std::getenv("CORVINEL_POWER_CUT_CHILD")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::setenv("WINEDEBUG", "-all", 1);
            ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
            ::unsetenv("DISPLAY");
            std::vector<char*> argv;
            for (std::string& part : command)
                argv.push_back(part.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        m_toChild = input[1];
        m_fromChild = output[0];
        if (m_pid < 0)
            throw std::runtime_error("cannot fork");
    }

    ~WineStoppingWork() override
    {
        if (!m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_toChild);
        ::close(m_fromChild);
    }

    bool waitForStop(bool& succeeded) override
    {
        for (std::string line; readLine(line);) {
            if (line != "stopped") {
                std::cout << "power_cut_child: " << line << '\n';
                continue;
            }
            // The program waits for its next line; its other threads go on
            // until the whole process is stopped.
            int status = 0;
            if (::kill(m_pid, SIGSTOP) != 0 || ::waitpid(m_pid, &status, WUNTRACED) != m_pid || !WIFSTOPPED(status))
                throw std::runtime_error("cannot stop the program under Wine");
            return true;
        }
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid)
            throw std::runtime_error("lost the program under Wine");
        m_ended = true;
        succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // A child that ends without saying its code (Wine itself failing)
        // still tells how it ended.
        if (!succeeded)
            std::cout << "power_cut_child: " << (WIFEXITED(status) ? "exited with status " : "ended by signal ")
                      << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) << '\n';
        return false;
    }

    void goOn() override
    {
        ::kill(m_pid, SIGCONT);
        if (::write(m_toChild, "\n", 1) != 1)
            throw std::runtime_error("cannot let the program under Wine go on");
    }

private:
    // False at the end of the output.
    bool readLine(std::string& line)
    {
        line.clear();
        for (char c; ;) {
            const ssize_t got = ::read(m_fromChild, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            if (c == '\n')
                return true;
            if (c != '\r')
                line += c;
        }
    }

    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    bool m_ended = false;
};

// Why the cuts under Wine cannot be made here, or "".
std::string wineSkipReason(const VolumeKind& kind)
{
    if (!std::getenv("CORVINEL_POWER_CUT_CHILD") || !std::getenv("WINEPREFIX"))
        return "the Windows suite runs these cuts (ctest --preset windows), with the program and its Wine prefix";
    if (wineProgram().empty())
        return "Wine is not installed (tools/setup installs wine64)";
    return volumeSkipReason(kind);
}

// Images and copies on a tmpfs where there is one, as the other campaigns'.
std::string scratchParent()
{
    return ::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm/") : testing::TempDir();
}

struct WineCut {
    const VolumeKind* kind;
    bool reportsOnSecondVolume;
    friend void PrintTo(const WineCut& cut, std::ostream* out)
    {
        *out << cut.kind->name << (cut.reportsOnSecondVolume ? ", two volumes" : ", one volume");
    }
};

// The kinds cut with this host. bindfs is cut with the Linux host alone: the
// Windows host flushes each file it writes on every file system.
std::vector<const VolumeKind*> wineVolumeKinds()
{
    std::vector<const VolumeKind*> kinds;
    for (const VolumeKind* kind : allVolumeKinds())
        if (!kind->throughBindfs)
            kinds.push_back(kind);
    return kinds;
}

std::vector<WineCut> wineCuts()
{
    std::vector<WineCut> cuts;
    // Two volumes on ext4 and btrfs; XFS, the slowest to cut, has them in the
    // Linux campaign.
    for (const VolumeKind* kind : wineVolumeKinds()) {
        cuts.push_back({kind, false});
        if (std::string(kind->name) != "xfs")
            cuts.push_back({kind, true});
    }
    return cuts;
}

class WinePowerCut : public testing::TestWithParam<WineCut> {};

TEST_P(WinePowerCut, EveryMessageIsInTheMailboxOrInItsReportAfterACutAtAnyCall)
{
    const WineCut& cut = GetParam();
    if (const std::string reason = wineSkipReason(*cut.kind); !reason.empty())
        GTEST_SKIP() << reason;
    PowerCutRig rig(*cut.kind, cut.reportsOnSecondVolume, scratchParent());
    // Wine gives the same volume serial number (0) to every Linux file system
    // it cannot name, and a file's inode number as its index: a mailbox on one
    // fresh volume and a report on the other would have one identity, and the
    // action would refuse them as one file (code 32). Files made first on the
    // mailbox's volume move its inode numbers past the reports'.
    TempFolder filler(rig.mailParent());
    if (cut.reportsOnSecondVolume)
        for (int n = 0; n < 300; ++n)
            writeFile(filler / std::to_string(n), "");
    CutTally tally;
    for (const CutMoment moment : {CutMoment::AsItStands, CutMoment::AfterCommit}) {
        ExtractScene scene(mailboxNamed("small").bytes, rig.mailParent(), rig.reportParent());
        rig.flushAll();
        WineStoppingWork work({"extract", windowsFolder(scene.mail.path()), windowsFolder(scene.reports.path())});
        rig.campaign(work, moment, [](std::uint64_t) { return true; }, [&] { return extractCopyVerdict(scene); },
                     tally);
        if (HasFatalFailure())
            return;
    }
    reportCampaign(tally, std::string(cut.kind->name) + (cut.reportsOnSecondVolume ? ", two volumes" : "") +
                              ", small, power cut, Windows host under Wine");
}

INSTANTIATE_TEST_SUITE_P(Reliability, WinePowerCut, testing::ValuesIn(wineCuts()),
                         [](const testing::TestParamInfo<WineCut>& testCase) {
                             return std::string(testCase.param.kind->name) +
                                    (testCase.param.reportsOnSecondVolume ? "_TwoVolumes" : "_OneVolume");
                         });

class WineSettingsPowerCut : public testing::TestWithParam<const VolumeKind*> {};

TEST_P(WineSettingsPowerCut, TheSettingsFileIsOldOrCompletelyNew)
{
    const VolumeKind& kind = *GetParam();
    if (const std::string reason = wineSkipReason(kind); !reason.empty())
        GTEST_SKIP() << reason;
    PowerCutRig rig(kind, false, scratchParent());
    CutTally tally;
    settingsCampaign(
        rig, true,
        [](const std::string& folder) {
            return std::make_unique<WineStoppingWork>(std::vector<std::string>{"save", windowsFolder(folder)});
        },
        tally);
    reportCampaign(tally, std::string(kind.name) + ", old file, settings save, power cut, Windows host under Wine");
}

INSTANTIATE_TEST_SUITE_P(Reliability, WineSettingsPowerCut, testing::ValuesIn(wineVolumeKinds()),
                         [](const testing::TestParamInfo<const VolumeKind*>& testCase) {
                             return std::string(testCase.param->name);
                         });

}  // namespace
}  // namespace corvinel::test
