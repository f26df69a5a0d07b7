#pragma once

#include "ExtractScene.h"
#include "LoopVolume.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvinel::test {

// When a copy is taken at a stop.
enum class CutMoment {
    AsItStands,   // whatever the kernel has written by then
    AfterCommit,  // once the file system has committed its journal
};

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
    std::uint64_t cutsLosingAfterCommit = 0;
    std::uint64_t mostLostInOneCut = 0;
    std::vector<std::string> failures;
    // One line such as "ext4, small: 2 runs, 290 cuts (148 distinct copies
    // checked), 0 cuts lost messages (0 after a journal commit; at most 0 in
    // one)".
    std::string summary(const std::string& what) const;
};

// A process doing a piece of work that stands before each of its file calls
// until it is let go on; ended on every way out.
class StoppingWork {
public:
    virtual ~StoppingWork() = default;
    // Waits until the work stands before its next call (true), or has ended
    // (false; `succeeded` tells whether it ended with status 0).
    virtual bool waitForStop(bool& succeeded) = 0;
    virtual void goOn() = 0;
};

// The work run in a forked child through the fault-injecting seam over
// `host`, stopped by SIGSTOP before each call.
class ForkedStoppingWork : public StoppingWork {
public:
    ForkedStoppingWork(const std::function<int(FileSystem&)>& work, FileSystem& host);
    ~ForkedStoppingWork() override;
    bool waitForStop(bool& succeeded) override;
    void goOn() override;

private:
    pid_t m_pid = -1;
    bool m_ended = false;
};

// What the kind of a volume cannot be had for here, or why the cuts are
// left to another build; "" when they can be made.
std::string volumeSkipReason(const VolumeKind& kind);

// The volumes a campaign works on: one, or a second one for the reports, so
// that a flush of the wrong file system shows. Their images and the copies
// go into a fresh folder inside `scratchParent` (best on a tmpfs).
class PowerCutRig {
public:
    PowerCutRig(const VolumeKind& kind, bool reportsOnSecondVolume, const std::string& scratchParent);

    const std::string& mailParent() const { return m_volumes.front()->root(); }
    const std::string& reportParent() const { return m_volumes.back()->root(); }
    // Flushes every volume: what was there before the work is on the disk.
    void flushAll() const;

    // Lets `work` go on from stop to stop. At every stop for which `cutHere`
    // (given the number of the call, from 1) is true, and once more after
    // the work has ended, the images are copied at `moment` and each copy is
    // judged by `check`, which runs where the copies are mounted in place of
    // the volumes. The work must succeed.
    void campaign(StoppingWork& work, CutMoment moment, const std::function<bool(std::uint64_t call)>& cutHere,
                  const std::function<CopyVerdict()>& check, CutTally& tally);

private:
    std::vector<const LoopVolume*> volumes() const;
    void cut(CutMoment moment, const std::function<CopyVerdict()>& check, CutTally& tally, const std::string& where);
    CopyVerdict checkCopies(const std::vector<DeviceImage>& images, const std::function<CopyVerdict()>& check);

    VolumeKind m_kind;
    TempFolder m_scratch;
    std::vector<std::unique_ptr<LoopVolume>> m_volumes;
    std::map<std::size_t, CopyVerdict> m_verdicts;
};

// On the volumes after a cut of a run of the Extract action on `scene`:
// every message in the mailbox or byte-exact in its own report file; then a
// fresh run succeeds and writes out what is left.
CopyVerdict extractCopyVerdict(ExtractScene& scene);

// The settings saves the campaign makes: the new folders, and the old file.
extern const std::string kOldSettings;
extern const std::string kNewSettings;
// Saves the new folders as the settings file of the current directory; 0 or
// the code of the failure.
int saveNewSettings(FileSystem& fileSystem);
// On the volumes after a cut of a save in `folder`: Corvinel.ini is the old
// file (or none when there was none) or the complete new one; then a fresh
// save leaves the new file alone in the folder.
CopyVerdict settingsCopyVerdict(const std::string& folder, bool withOldFile);

// Cuts a settings save in a fresh folder on the rig's mailbox volume, holding
// the old settings file or none, at both moments; `startSave` starts the
// save in the folder it is given.
void settingsCampaign(PowerCutRig& rig, bool withOldFile,
                      const std::function<std::unique_ptr<StoppingWork>(const std::string& folder)>& startSave,
                      CutTally& tally);

// Fails the test for every failure the cuts met and for any message lost, and
// prints the tally's summary line for `what`.
void reportCampaign(const CutTally& tally, const std::string& what);

const CampaignMailbox& mailboxNamed(const std::string& name);

// Each of volumeKinds(), as test parameters.
std::vector<const VolumeKind*> allVolumeKinds();

}  // namespace corvinel::test
