// Cuts the power, in effect, before every file call of the Extract action and
// of the settings save, on real file systems (ext4, XFS, btrfs, and bindfs, a
// FUSE file system, over ext4) made on loop devices. A child does the work and stops before each call; while it stands,
// the device images are copied as they are (what the kernel has sent to the
// device is there, what waits in the page cache is not), in a second run
// after the file system has committed its journal. Each copy is brought back
// as at the next start (journal replayed, checked and repaired by the file
// system's own tool) and mounted where the original was, in a mount namespace
// of its own: there no message may be lost and a fresh run must succeed.
#include "FaultInjectingFileSystem.h"
#include "PowerCutRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <unistd.h>
#include <utility>

namespace corvinel::test {
namespace {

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

// The host's file system flushing the reports' file system as a whole (syncfs)
// and nothing else, on every file system: as a host that took every file
// system's syncfs to reach its storage would, which FUSE's does not.
class WholeFileSystemFlushOnly : public ForwardingFileSystem {
public:
    int flushStorage(const std::string& folder) override
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool flushed = fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        return flushed ? 0 : io_code::kHostErrorBase + errno;
    }
    int startStorageFlush(const std::string&, Handle& flusher) override
    {
        flusher = 0;
        return 0;
    }
    int stopStorageFlush(Handle) override { return 0; }
};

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
                     CutTally& tally)
{
    const std::uint64_t calls = callsOfOneRun(mailbox);
    const auto cutHere = [&](std::uint64_t call) { return call % step == 0 || call + 12 > calls; };
    for (const CutMoment moment : {CutMoment::AsItStands, CutMoment::AfterCommit}) {
        ExtractScene scene(mailbox, rig.mailParent(), rig.reportParent());
        rig.flushAll();
        ForkedStoppingWork work([&](FileSystem& fileSystem) { scene.run(fileSystem); return scene.code; }, host);
        rig.campaign(work, moment, cutHere, [&] { return extractCopyVerdict(scene); }, tally);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

struct ExtractCut {
    const VolumeKind* kind;
    bool reportsOnSecondVolume;
    const CampaignMailbox* mailbox;
    std::uint64_t step;  // 1: every call; else every step-th and the last ones
    friend void PrintTo(const ExtractCut& cut, std::ostream* out)
    {
        *out << cut.kind->name << (cut.reportsOnSecondVolume ? ", two volumes, " : ", ") << cut.mailbox->name;
    }
};

std::vector<ExtractCut> extractCuts()
{
    std::vector<ExtractCut> cuts;
    for (const VolumeKind& kind : volumeKinds()) {
        for (const char* name : {"small", "separator_last", "mixed_line_ends"})
            cuts.push_back({&kind, false, &mailboxNamed(name), 1});
        cuts.push_back({&kind, false, &mailboxNamed("messages_120"), 16});
        cuts.push_back({&kind, true, &mailboxNamed("small"), 1});
    }
    return cuts;
}

class PowerCut : public testing::TestWithParam<ExtractCut> {};

TEST_P(PowerCut, EveryMessageIsInTheMailboxOrInItsReportAfterACutAtAnyCall)
{
    const ExtractCut& cut = GetParam();
    if (const std::string reason = volumeSkipReason(*cut.kind); !reason.empty())
        GTEST_SKIP() << reason;
    PowerCutRig rig(*cut.kind, cut.reportsOnSecondVolume, testing::TempDir());
    CutTally tally;
    extractCampaign(rig, cut.mailbox->bytes, cut.step, systemFileSystem(), tally);
    reportCampaign(tally, std::string(cut.kind->name) + (cut.reportsOnSecondVolume ? ", two volumes, " : ", ") +
                              cut.mailbox->name + ", power cut");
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
    // The file systems it is tried on; all when empty.
    std::vector<std::string> kinds;
    friend void PrintTo(const HostFlaw& flaw, std::ostream* out) { *out << flaw.name; }
};

const std::vector<HostFlaw>& hostFlaws()
{
    static const std::vector<HostFlaw> flaws = {
        {"NoFlush", false, [](const std::string&) { return std::make_unique<FlushlessFileSystem>(); }, {}},
        {"MailboxStorageFlushedInstead", true,
         [](const std::string& mailParent) { return std::make_unique<WrongStorageFlushFileSystem>(mailParent); },
         {"ext4"}},
        {"WholeFileSystemFlushOnly", false,
         [](const std::string&) { return std::make_unique<WholeFileSystemFlushOnly>(); }, {"bindfs"}},
    };
    return flaws;
}

// The campaign catches each flaw: the same cuts of the small mailbox lose
// messages on at least one file system. The flush of the wrong file system
// is tried on ext4 alone, the quickest to cut; the flush of the whole file
// system alone on bindfs, where it does not reach the storage.
class PowerCutOfAFlawedHost : public testing::TestWithParam<HostFlaw> {};

TEST_P(PowerCutOfAFlawedHost, LosesMessagesOnSomeFileSystem)
{
    std::uint64_t cutsLosing = 0;
    std::string skipped;
    const std::vector<std::string>& tried = GetParam().kinds;
    for (const VolumeKind& kind : volumeKinds()) {
        if (!tried.empty() && std::find(tried.begin(), tried.end(), kind.name) == tried.end())
            continue;
        if (const std::string reason = volumeSkipReason(kind); !reason.empty()) {
            skipped += std::string(kind.name) + ": " + reason + "; ";
            continue;
        }
        PowerCutRig rig(kind, GetParam().reportsOnSecondVolume, testing::TempDir());
        CutTally tally;
        const std::unique_ptr<FileSystem> host = GetParam().host(rig.mailParent());
        extractCampaign(rig, mailboxNamed("small").bytes, 1, *host, tally);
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
    PowerCutRig rig(*kind, false, testing::TempDir());
    CutTally tally;
    settingsCampaign(
        rig, withOldFile,
        [](const std::string& folder) {
            return std::make_unique<ForkedStoppingWork>(
                [folder](FileSystem& fileSystem) {
                    return ::chdir(folder.c_str()) == 0 ? saveNewSettings(fileSystem) : 1;
                },
                systemFileSystem());
        },
        tally);
    reportCampaign(tally, std::string(kind->name) + (withOldFile ? ", old file" : ", no old file") +
                              ", settings save, power cut");
}

INSTANTIATE_TEST_SUITE_P(Reliability, SettingsPowerCut,
                         testing::Combine(testing::ValuesIn(allVolumeKinds()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<const VolumeKind*, bool>>& testCase) {
                             return std::string(std::get<0>(testCase.param)->name) +
                                    (std::get<1>(testCase.param) ? "_OldFile" : "_NoOldFile");
                         });

}  // namespace
}  // namespace corvinel::test
