// Cuts the power, in effect, before every file call of the Extract action and
// of the settings save, on real file systems (ext4, XFS, btrfs) made on loop
// devices. A child does the work and stops before each call; while it stands,
// the device images are copied as they are (what the kernel has sent to the
// device is there, what waits in the page cache is not), in a second run
// after the file system has committed its journal. Each copy is brought back
// as at the next start (journal replayed, checked and repaired by the file
// system's own tool) and mounted where the original was, in a mount namespace
// of its own: there no message may be lost and a fresh run must succeed.
#include "ExtractScene.h"
#include "FaultInjectingFileSystem.h"
#include "LoopVolume.h"
#include "extract/ExtractAction.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace corvinel::test {
namespace {

using Fault = FaultInjectingFileSystem::Fault;

// The host's file system with every flush taken out, as a host that never
// flushed would be: the campaign must find the messages this loses.
class FlushlessFileSystem : public ForwardingFileSystem {
public:
    int flush(Handle) override { return 0; }
    int flushStorage(const std::string&) override { return 0; }
    int startStorageFlush(const std::string&, Handle& flusher) override
    {
        flusher = 0;
        return 0;
    }
    int stopStorageFlush(Handle) override { return 0; }
};

// The host's file system flushing another folder's file system in place of
// the one asked for, as a host that flushed the mailbox's file system
// instead of the reports' would.
class WrongStorageFlushFileSystem : public ForwardingFileSystem {
public:
    explicit WrongStorageFlushFileSystem(std::string flushedFolder) : m_flushedFolder(std::move(flushedFolder)) {}
    int flushStorage(const std::string&) override { return ForwardingFileSystem::flushStorage(m_flushedFolder); }
    int startStorageFlush(const std::string&, Handle& flusher) override
    {
        return ForwardingFileSystem::startStorageFlush(m_flushedFolder, flusher);
    }

private:
    std::string m_flushedFolder;
};

// When a copy is taken at a stop.
enum class CutMoment {
    AsItStands,     // whatever the kernel has written by then
    AfterCommit,    // once the file system has committed its journal
};

const char* momentName(CutMoment moment)
{
    return moment == CutMoment::AsItStands ? "as it stands" : "after a journal commit";
}

// What a copy showed: messages lost, and what else went wrong there ("" when
// nothing did).
struct CopyVerdict {
    std::uint64_t lost = 0;
    std::string failure;
};

struct CutTally {
    std::uint64_t runs = 0;
    std::uint64_t cuts = 0;
    std::uint64_t copiesChecked = 0;  // distinct images; equal ones are judged once
    std::uint64_t cutsLosing = 0;
    std::uint64_t mostLostInOneCut = 0;
    std::vector<std::string> failures;

    std::string summary(const std::string& what) const
    {
        std::ostringstream out;
        out << what << ": " << runs << " runs, " << cuts << " cuts (" << copiesChecked
            << " distinct copies checked), " << cutsLosing << " cuts lost messages (at most " << mostLostInOneCut
            << " in one)";
        return out.str();
    }
};

// The volumes a campaign works on: one, or a second one for the reports, so
// that a flush of the wrong file system shows.
class PowerCutRig {
public:
    PowerCutRig(const VolumeKind& kind, bool reportsOnSecondVolume) : m_kind(kind)
    {
        m_volumes.push_back(std::make_unique<LoopVolume>(kind, m_scratch.path(), "mail"));
        if (reportsOnSecondVolume)
            m_volumes.push_back(std::make_unique<LoopVolume>(kind, m_scratch.path(), "reports"));
        std::filesystem::create_directory(m_scratch / "replay");
    }

    const std::string& mailParent() const { return m_volumes.front()->root(); }
    const std::string& reportParent() const { return m_volumes.back()->root(); }

    void flushAll() const
    {
        for (const auto& volume : m_volumes)
            volume->flushAll();
    }

    // Runs `work` in a child that stops before each of its file calls. At
    // every call for which `cutHere` is true, and once more after the work has
    // ended, the images are copied at `moment` and each copy is judged by
    // `check`, run where the copies are mounted in place of the volumes.
    // The work must end with 0.
    void campaign(const std::function<int(FileSystem&)>& work, FileSystem& host, CutMoment moment,
                  const std::function<bool(std::uint64_t call)>& cutHere, const std::function<CopyVerdict()>& check,
                  CutTally& tally)
    {
        ++tally.runs;
        const pid_t pid = ::fork();
        if (pid == 0) {
            FaultInjectingFileSystem stopping(host);
            stopping.injectAt(1, Fault::Stop);
            int code = 255;
            try {
                code = work(stopping);
            } catch (...) {
            }
            ::_exit(code == 0 ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        // Ended on every way out, a failure or an exception included.
        struct ChildEnding {
            pid_t pid;
            bool ended = false;
            ~ChildEnding()
            {
                if (!ended) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
            }
        } child{pid};
        std::uint64_t call = 0;
        for (;;) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
            child.ended = !WIFSTOPPED(status);
            const bool stopped = WIFSTOPPED(status);
            if (stopped)
                ++call;
            if (!stopped || cutHere(call))
                cut(moment, check, tally, stopped ? "before call " + std::to_string(call) : "after the run");
            if (!stopped) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the work failed under the campaign";
                break;
            }
            if (::testing::Test::HasFatalFailure())
                return;
            ::kill(pid, SIGCONT);
        }
    }

private:
    std::vector<const LoopVolume*> volumes() const
    {
        std::vector<const LoopVolume*> all;
        for (const auto& volume : m_volumes)
            all.push_back(volume.get());
        return all;
    }

    void cut(CutMoment moment, const std::function<CopyVerdict()>& check, CutTally& tally, const std::string& where)
    {
        if (moment == CutMoment::AfterCommit)
            for (const auto& volume : m_volumes)
                volume->commitJournal();
        const std::vector<DeviceImage> images = imagesAtOneInstant(volumes());
        std::size_t key = 0;
        for (const DeviceImage& image : images)
            key = key * 31 + image.hash();
        ++tally.cuts;
        auto judged = m_verdicts.find(key);
        if (judged == m_verdicts.end()) {
            ++tally.copiesChecked;
            judged = m_verdicts.emplace(key, checkCopies(images, check)).first;
        }
        const CopyVerdict& verdict = judged->second;
        if (verdict.lost > 0) {
            ++tally.cutsLosing;
            tally.mostLostInOneCut = std::max(tally.mostLostInOneCut, verdict.lost);
        }
        if (!verdict.failure.empty())
            tally.failures.push_back(std::string(m_kind.name) + ", cut " + momentName(moment) + " " + where + ": " +
                                     verdict.failure);
    }

    // Brings the copies back, mounts them in place of the volumes in a child
    // with a mount namespace of its own, and judges them there.
    CopyVerdict checkCopies(const std::vector<DeviceImage>& images, const std::function<CopyVerdict()>& check)
    {
        std::vector<std::unique_ptr<RestoredCopy>> copies;
        try {
            for (std::size_t index = 0; index < images.size(); ++index)
                copies.push_back(std::make_unique<RestoredCopy>(m_kind, images[index],
                                                                m_scratch / ("copy" + std::to_string(index) + ".img"),
                                                                m_scratch / "replay"));
        } catch (const std::exception& error) {
            return CopyVerdict{0, std::string("the copy could not be brought back: ") + error.what()};
        }
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return CopyVerdict{0, "no pipe"};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeEnds[0]);
            CopyVerdict verdict;
            try {
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    throw std::runtime_error("no mount namespace of its own");
                for (std::size_t index = 0; index < copies.size(); ++index) {
                    ::umount2(m_volumes[index]->root().c_str(), MNT_DETACH);
                    copies[index]->mountAt(m_volumes[index]->root());
                }
                verdict = check();
            } catch (const std::exception& error) {
                verdict.failure = error.what();
            }
            const std::string said = std::to_string(verdict.lost) + "\n" + verdict.failure;
            const bool written = ::write(pipeEnds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(pipeEnds[1]);
        std::string said;
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(got));
        ::close(pipeEnds[0]);
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return CopyVerdict{0, "the check of the copy did not end normally"};
        const std::size_t lineEnd = said.find('\n');
        return CopyVerdict{std::stoull(said.substr(0, lineEnd)), said.substr(lineEnd + 1)};
    }

    VolumeKind m_kind;
    TempFolder m_scratch;
    std::vector<std::unique_ptr<LoopVolume>> m_volumes;
    std::map<std::size_t, CopyVerdict> m_verdicts;
};

// On a copy of the volumes after a cut: every message in the mailbox or
// byte-exact in its own report file, and a fresh run succeeds and writes out
// what is left.
CopyVerdict extractCopyVerdict(ExtractScene& scene)
{
    CopyVerdict verdict;
    verdict.lost = lostMessages(scene);
    if (verdict.lost > 0) {
        verdict.failure = std::to_string(verdict.lost) + " message(s) lost";
        return verdict;
    }
    if (const testing::AssertionResult again = runsAgainCleanly(scene); !again)
        verdict.failure = again.message();
    return verdict;
}

std::uint64_t callsOfOneRun(const std::string& mailbox)
{
    ExtractScene scene(mailbox);
    FaultInjectingFileSystem counting;
    scene.run(counting);
    return counting.calls();
}

// Runs the Extract action on `mailbox` under the campaign, cut at every
// `step`-th call and at each of the last calls (the final flush, the
// truncation and the rewrite of the table of contents), at both moments.
void extractCampaign(PowerCutRig& rig, const std::string& mailbox, std::uint64_t step, FileSystem& host,
                     CutTally& tally, const std::vector<CutMoment>& moments)
{
    const std::uint64_t calls = callsOfOneRun(mailbox);
    const auto cutHere = [&](std::uint64_t call) { return call % step == 0 || call + 12 > calls; };
    for (const CutMoment moment : moments) {
        ExtractScene scene(mailbox, rig.mailParent(), rig.reportParent());
        rig.flushAll();  // what was there before the run is on the disk
        rig.campaign([&](FileSystem& fileSystem) { scene.run(fileSystem); return scene.code; }, host, moment,
                     cutHere, [&] { return extractCopyVerdict(scene); }, tally);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

struct ExtractCut {
    const VolumeKind* kind;
    bool reportsOnSecondVolume;
    const CampaignMailbox* mailbox;
    std::uint64_t step;  // 1: every call; else every step-th and the last ones
};

const CampaignMailbox& mailboxNamed(const std::string& name)
{
    for (const CampaignMailbox& mailbox : campaignMailboxes())
        if (mailbox.name == name)
            return mailbox;
    throw std::invalid_argument("no campaign mailbox " + name);
}

std::vector<ExtractCut> extractCuts()
{
    std::vector<ExtractCut> cuts;
    for (const VolumeKind& kind : volumeKinds()) {
        for (const char* name : {"small", "separator_last", "mixed_line_ends"})
            cuts.push_back({&kind, false, &mailboxNamed(name), 1});
        cuts.push_back({&kind, false, &mailboxNamed("messages_120"), 8});
        cuts.push_back({&kind, true, &mailboxNamed("small"), 1});
        cuts.push_back({&kind, true, &mailboxNamed("messages_120"), 16});
    }
    return cuts;
}

std::string volumeSkipReason(const VolumeKind& kind)
{
    if (kSanitizedBuild)
        return "the default build makes these cuts; the sanitizers' memory checks meet the same code in the kill "
               "and fault campaigns";
    return kind.missingReason();
}

class PowerCut : public testing::TestWithParam<ExtractCut> {};

TEST_P(PowerCut, EveryMessageIsInTheMailboxOrInItsReportAfterACutAtAnyCall)
{
    const ExtractCut& cut = GetParam();
    if (const std::string reason = volumeSkipReason(*cut.kind); !reason.empty())
        GTEST_SKIP() << reason;
    PowerCutRig rig(*cut.kind, cut.reportsOnSecondVolume);
    CutTally tally;
    extractCampaign(rig, cut.mailbox->bytes, cut.step, systemFileSystem(), tally,
                    {CutMoment::AsItStands, CutMoment::AfterCommit});
    for (const std::string& failure : tally.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(tally.cutsLosing, 0u);
    std::cout << "[ campaign ] "
              << tally.summary(std::string(cut.kind->name) + (cut.reportsOnSecondVolume ? ", two volumes, " : ", ") +
                               cut.mailbox->name + ", power cut")
              << '\n';
}

INSTANTIATE_TEST_SUITE_P(Reliability, PowerCut, testing::ValuesIn(extractCuts()),
                         [](const testing::TestParamInfo<ExtractCut>& testCase) {
                             return std::string(testCase.param.kind->name) +
                                    (testCase.param.reportsOnSecondVolume ? "_TwoVolumes_" : "_OneVolume_") +
                                    testCase.param.mailbox->name;
                         });

// A flaw of the host that empties the mailbox before the reports are on the
// disk.
struct HostFlaw {
    const char* name;
    bool reportsOnSecondVolume;
    // The flawed host, for a rig whose mailbox folder is `mailParent`.
    std::function<std::unique_ptr<FileSystem>(const std::string& mailParent)> host;
};

const std::vector<HostFlaw>& hostFlaws()
{
    static const std::vector<HostFlaw> flaws = {
        {"NoFlush", false, [](const std::string&) { return std::make_unique<FlushlessFileSystem>(); }},
        {"MailboxStorageFlushedInstead", true,
         [](const std::string& mailParent) { return std::make_unique<WrongStorageFlushFileSystem>(mailParent); }},
    };
    return flaws;
}

// The campaign catches each flaw: the same cuts of the small mailbox lose
// messages on at least one file system.
class PowerCutOfAFlawedHost : public testing::TestWithParam<HostFlaw> {};

TEST_P(PowerCutOfAFlawedHost, LosesMessagesOnSomeFileSystem)
{
    std::uint64_t cutsLosing = 0;
    std::string skipped;
    for (const VolumeKind& kind : volumeKinds()) {
        if (const std::string reason = volumeSkipReason(kind); !reason.empty()) {
            skipped += std::string(kind.name) + ": " + reason + "; ";
            continue;
        }
        PowerCutRig rig(kind, GetParam().reportsOnSecondVolume);
        CutTally tally;
        const std::unique_ptr<FileSystem> host = GetParam().host(rig.mailParent());
        extractCampaign(rig, mailboxNamed("small").bytes, 1, *host, tally,
                        {CutMoment::AsItStands, CutMoment::AfterCommit});
        cutsLosing += tally.cutsLosing;
        std::cout << "[ campaign ] " << tally.summary(std::string(kind.name) + ", small, power cut, " + GetParam().name)
                  << '\n';
    }
    if (cutsLosing == 0 && !skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_GT(cutsLosing, 0u) << "the flawed host lost nothing: the cuts cannot see the flaw";
}

INSTANTIATE_TEST_SUITE_P(Reliability, PowerCutOfAFlawedHost, testing::ValuesIn(hostFlaws()),
                         [](const testing::TestParamInfo<HostFlaw>& testCase) { return testCase.param.name; });

// The settings save, cut the same way: Corvinel.ini is the old file (or
// none, when there was none) or the complete new one, and the next save works.
class SettingsPowerCut : public testing::TestWithParam<std::tuple<const VolumeKind*, bool>> {};

TEST_P(SettingsPowerCut, TheSettingsFileIsOldOrCompletelyNew)
{
    const auto& [kind, withOldFile] = GetParam();
    if (const std::string reason = volumeSkipReason(*kind); !reason.empty())
        GTEST_SKIP() << reason;
    const std::string oldContent = "/old/mail/\r\n/old/reports/\r\n";
    const std::string newContent = "/new/mail/\r\n/new/reports/\r\n";
    const auto save = [](FileSystem& fileSystem) {
        Settings settings(fileSystem);
        settings.storeMailboxEditText("/new/mail/");
        settings.storeReportEditText("/new/reports/");
        return ioErrorCodeOf([&] { settings.save(); });
    };

    PowerCutRig rig(*kind, false);
    CutTally tally;
    for (const CutMoment moment : {CutMoment::AsItStands, CutMoment::AfterCommit}) {
        TempFolder folder(rig.mailParent());
        const std::string ini = folder / "Corvinel.ini";
        if (withOldFile)
            writeFile(ini, oldContent);
        rig.flushAll();
        const auto check = [&] {
            CopyVerdict verdict;
            const bool exists = fileExists(ini);
            const std::string now = exists ? readFile(ini) : std::string();
            if (exists ? now != newContent && !(withOldFile && now == oldContent) : withOldFile) {
                verdict.lost = 1;
                verdict.failure = exists ? "Corvinel.ini holds " + std::to_string(now.size()) +
                                               " bytes, neither the old file nor the new one"
                                         : std::string("Corvinel.ini is gone");
                return verdict;
            }
            if (::chdir(folder.path().c_str()) != 0 || save(systemFileSystem()) != 0 || readFile(ini) != newContent ||
                folderEntries(folder.path()) != std::vector<std::string>{"Corvinel.ini"})
                verdict.failure = "the next save did not leave the new file alone";
            return verdict;
        };
        rig.campaign(
            [&](FileSystem& fileSystem) { return ::chdir(folder.path().c_str()) == 0 ? save(fileSystem) : 1; },
            systemFileSystem(), moment, [](std::uint64_t) { return true; }, check, tally);
        if (HasFatalFailure())
            return;
    }
    for (const std::string& failure : tally.failures)
        ADD_FAILURE() << failure;
    std::cout << "[ campaign ] "
              << tally.summary(std::string(kind->name) + (withOldFile ? ", old file" : ", no old file") +
                               ", settings save, power cut")
              << '\n';
}

std::vector<const VolumeKind*> allVolumeKinds()
{
    std::vector<const VolumeKind*> kinds;
    for (const VolumeKind& kind : volumeKinds())
        kinds.push_back(&kind);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Reliability, SettingsPowerCut,
                         testing::Combine(testing::ValuesIn(allVolumeKinds()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<const VolumeKind*, bool>>& testCase) {
                             return std::string(std::get<0>(testCase.param)->name) +
                                    (std::get<1>(testCase.param) ? "_OldFile" : "_NoOldFile");
                         });

}  // namespace
}  // namespace corvinel::test
