#include "PowerCutRig.h"

#include "FaultInjectingFileSystem.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvinel::test {

namespace {

const char* momentName(CutMoment moment)
{
    return moment == CutMoment::AsItStands ? "as it stands" : "after a journal commit";
}

}  // namespace

std::string CutTally::summary(const std::string& what) const
{
    std::ostringstream out;
    out << what << ": " << runs << " runs, " << cuts << " cuts (" << copiesChecked << " distinct copies checked), "
        << cutsLosing << " cuts lost messages (" << cutsLosingAfterCommit << " after a journal commit; at most "
        << mostLostInOneCut << " in one)";
    return out.str();
}

ForkedStoppingWork::ForkedStoppingWork(const std::function<int(FileSystem&)>& work, FileSystem& host)
{
    m_pid = ::fork();
    if (m_pid == 0) {
        FaultInjectingFileSystem stopping(host);
        stopping.injectAt(1, FaultInjectingFileSystem::Fault::Stop);
        int code = 255;
        try {
            code = work(stopping);
        } catch (...) {
        }
        if (code != 0)
            std::cerr << "the work ended with code " << code << " at call " << stopping.calls() << ": "
                      << stopping.failedCallText() << std::endl;
        ::_exit(code == 0 ? 0 : 1);
    }
    if (m_pid < 0)
        throw std::runtime_error("cannot fork");
}

ForkedStoppingWork::~ForkedStoppingWork()
{
    if (!m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool ForkedStoppingWork::waitForStop(bool& succeeded)
{
    int status = 0;
    if (::waitpid(m_pid, &status, WUNTRACED) != m_pid)
        throw std::runtime_error("lost the child doing the work");
    if (WIFSTOPPED(status))
        return true;
    m_ended = true;
    succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return false;
}

void ForkedStoppingWork::goOn()
{
    ::kill(m_pid, SIGCONT);
}

std::string volumeSkipReason(const VolumeKind& kind)
{
    if (kSanitizedBuild)
        return "the default build makes these cuts; the sanitizers' memory checks meet the same code in the kill "
               "and fault campaigns";
    return kind.missingReason();
}

PowerCutRig::PowerCutRig(const VolumeKind& kind, bool reportsOnSecondVolume, const std::string& scratchParent)
    : m_kind(kind), m_scratch(scratchParent)
{
    m_volumes.push_back(std::make_unique<LoopVolume>(kind, m_scratch.path(), "mail"));
    if (reportsOnSecondVolume)
        m_volumes.push_back(std::make_unique<LoopVolume>(kind, m_scratch.path(), "reports"));
    std::filesystem::create_directory(m_scratch / "replay");
}

void PowerCutRig::flushAll() const
{
    for (const auto& volume : m_volumes)
        volume->flushAll();
}

std::vector<const LoopVolume*> PowerCutRig::volumes() const
{
    std::vector<const LoopVolume*> all;
    for (const auto& volume : m_volumes)
        all.push_back(volume.get());
    return all;
}

void PowerCutRig::campaign(StoppingWork& work, CutMoment moment, const std::function<bool(std::uint64_t call)>& cutHere,
                           const std::function<CopyVerdict()>& check, CutTally& tally)
{
    ++tally.runs;
    for (std::uint64_t call = 1;; ++call) {
        bool succeeded = false;
        const bool stopped = work.waitForStop(succeeded);
        if (!stopped || cutHere(call))
            cut(moment, check, tally, stopped ? "before call " + std::to_string(call) : "after the run");
        if (!stopped) {
            ASSERT_TRUE(succeeded) << "the work failed under the campaign";
            return;
        }
        work.goOn();
    }
}

void PowerCutRig::cut(CutMoment moment, const std::function<CopyVerdict()>& check, CutTally& tally,
                      const std::string& where)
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
        if (moment == CutMoment::AfterCommit)
            ++tally.cutsLosingAfterCommit;
        tally.mostLostInOneCut = std::max(tally.mostLostInOneCut, verdict.lost);
    }
    if (!verdict.failure.empty())
        tally.failures.push_back(std::string(m_kind.name) + ", cut " + momentName(moment) + " " + where + ": " +
                                 verdict.failure);
}

// Brings the copies back, mounts them in place of the volumes in a child with
// a mount namespace of its own, and judges them there.
CopyVerdict PowerCutRig::checkCopies(const std::vector<DeviceImage>& images, const std::function<CopyVerdict()>& check)
{
    std::vector<std::unique_ptr<RestoredCopy>> copies;
    try {
        for (std::size_t index = 0; index < images.size(); ++index)
            copies.push_back(std::make_unique<RestoredCopy>(
                m_kind, images[index], m_scratch / ("copy" + std::to_string(index) + ".img"), m_scratch / "replay"));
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

CopyVerdict extractCopyVerdict(ExtractScene& scene)
{
    CopyVerdict verdict;
    verdict.lost = lostMessages(scene);
    if (verdict.lost > 0) {
        verdict.failure = std::to_string(verdict.lost) + " message(s) lost";
        return verdict;
    }
    if (const testing::AssertionResult kept = keepsEveryOldReport(scene); !kept) {
        verdict.failure = kept.message();
        return verdict;
    }
    if (const testing::AssertionResult again = runsAgainCleanly(scene); !again)
        verdict.failure = again.message();
    return verdict;
}

const std::string kOldSettings = "/old/mail/\r\n/old/reports/\r\n";
const std::string kNewSettings = "/new/mail/\r\n/new/reports/\r\n";

int saveNewSettings(FileSystem& fileSystem)
{
    Settings settings(fileSystem);
    settings.storeMailboxEditText("/new/mail/");
    settings.storeReportEditText("/new/reports/");
    return ioErrorCodeOf([&] { settings.save(); });
}

CopyVerdict settingsCopyVerdict(const std::string& folder, bool withOldFile)
{
    CopyVerdict verdict;
    const std::string ini = folder + "Corvinel.ini";
    const bool exists = fileExists(ini);
    const std::string now = exists ? readFile(ini) : std::string();
    if (exists ? now != kNewSettings && !(withOldFile && now == kOldSettings) : withOldFile) {
        // The folders of the old file are what a lost save loses.
        verdict.lost = 1;
        verdict.failure = exists ? "Corvinel.ini holds " + std::to_string(now.size()) +
                                       " bytes, neither the old file nor the new one"
                                 : std::string("Corvinel.ini is gone");
        return verdict;
    }
    if (::chdir(folder.c_str()) != 0 || saveNewSettings(systemFileSystem()) != 0 || readFile(ini) != kNewSettings ||
        folderEntries(folder) != std::vector<std::string>{"Corvinel.ini"})
        verdict.failure = "the next save did not leave the new file alone";
    return verdict;
}

void settingsCampaign(PowerCutRig& rig, bool withOldFile,
                      const std::function<std::unique_ptr<StoppingWork>(const std::string& folder)>& startSave,
                      CutTally& tally)
{
    for (const CutMoment moment : {CutMoment::AsItStands, CutMoment::AfterCommit}) {
        TempFolder folder(rig.mailParent());
        if (withOldFile)
            writeFile(folder / "Corvinel.ini", kOldSettings);
        rig.flushAll();
        const std::unique_ptr<StoppingWork> save = startSave(folder.path());
        rig.campaign(*save, moment, [](std::uint64_t) { return true; },
                     [&] { return settingsCopyVerdict(folder.path(), withOldFile); }, tally);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

void reportCampaign(const CutTally& tally, const std::string& what)
{
    for (const std::string& failure : tally.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(tally.cutsLosing, 0u);
    std::cout << "[ campaign ] " << tally.summary(what) << '\n';
}

const CampaignMailbox& mailboxNamed(const std::string& name)
{
    for (const CampaignMailbox& mailbox : campaignMailboxes())
        if (mailbox.name == name)
            return mailbox;
    throw std::invalid_argument("no campaign mailbox " + name);
}

std::vector<const VolumeKind*> allVolumeKinds()
{
    std::vector<const VolumeKind*> kinds;
    for (const VolumeKind& kind : volumeKinds())
        kinds.push_back(&kind);
    return kinds;
}

}  // namespace corvinel::test
