#pragma once

#include "extract/ExtractProgress.h"
#include "textfile/FileSystem.h"
#include "textfile/ForwardingFileSystem.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace corvinel {

// A report folder as the pause records know it: its identity, so that every
// name of it is the same folder, and its birth (FileSystem::fileBirth), so
// that a folder made where another was removed, which the file system may
// give the same identity, is not taken for the one that is gone.
struct PausedFolder {
    FileSystem::FileIdentity identity;
    std::uint64_t birth = 0;
};

// Where the pause after a run that emptied the mailbox is kept for each
// report folder, so that every copy of the program on that folder keeps it,
// also once the copy that ran has ended (see FolderPause). A moment is a time
// of the steady clock, which every process of the system reads alike (it
// counts from the start of the system: CLOCK_MONOTONIC on Linux, the
// performance counter on Windows).
class PauseRecords {
public:
    using Clock = std::chrono::steady_clock;
    // Given the moment recorded, if any; gives the moment to record in its
    // place, or none to leave the record as it is.
    using Change = std::function<std::optional<Clock::time_point>(std::optional<Clock::time_point> recorded)>;

    virtual ~PauseRecords() = default;

    // Gives `change` the moment recorded for `folder` and records what it
    // gives back, in one step that no other copy's change comes between.
    // Where no moment is recorded yet, `change` may be asked once more
    // before anything is recorded, with what another copy recorded meanwhile;
    // its last answer is the one recorded.
    // Cannot fail: where no record can be read or kept (no place for the
    // records, one that another user could change), `change` is given none
    // and what it gives back is dropped; the pause is then this copy's alone.
    virtual void change(const PausedFolder& folder, const Change& change) = 0;
};

// Records kept as small files in one folder, one per report folder identity,
// locked while they change; every process of the user that uses the same
// folder shares them. A record holds the folder's birth beside its moment:
// one made for a folder that is gone holds nothing for the folder that now
// has its identity, and is replaced by the first moment recorded for it. The folder is made for its owner alone when it is missing;
// one that others may write to, or that is not the user's, is not used.
// The platform's half (PauseRecordsPosix.cpp, PauseRecordsWindows.cpp) is
// chosen by the build.
class FilePauseRecords : public PauseRecords {
public:
    explicit FilePauseRecords(std::filesystem::path folder);
    void change(const PausedFolder& folder, const Change& change) override;

private:
    std::filesystem::path m_folder;
};

// The records every copy of the program of this user on this system shares:
// in "corvinel" in $XDG_RUNTIME_DIR (or /tmp/corvinel-<user id> where that
// is not set) on Linux, in "Corvinel" in the user's temporary folder on
// Windows. Neither outlives the system's start for long, and a record left
// from before it holds nothing (FolderPause).
PauseRecords& systemPauseRecords();

// The pause of one report folder as every copy of the program on it shares
// it, read at one moment. PressPause gives the rule; this keeps the moment it
// counts from in the folder's record: the end of the last run on the folder
// that emptied the mailbox, or the last press held by the pause since, made
// in whichever copy.
class FolderPause {
public:
    using Clock = PauseRecords::Clock;

    // The pause of `folder` as `records` keep it, now at `now`, lasting
    // `pause` (PressPause::pauseFor).
    FolderPause(PauseRecords& records, const PausedFolder& folder, Clock::time_point now, Clock::duration pause);

    // A press whose button or key went down at `pressedAt`, held by this
    // copy's own pause or not (`heldHere`). True when it is held: by this
    // copy's pause, or because it follows the folder's moment by less than
    // the pause (a press made before it, during another copy's run, too). A
    // held press starts the folder's pause anew from it. A recorded moment
    // later than now was kept before the system last started, and holds
    // nothing.
    bool pressHeld(Clock::time_point pressedAt, bool heldHere);
    // A run on the folder that emptied the mailbox ended at `endedAt`: the
    // pause of every copy counts from there, unless from later already.
    void runEnded(Clock::time_point endedAt);

private:
    PauseRecords& m_records;
    PausedFolder m_folder;
    Clock::time_point m_now;
    Clock::duration m_pause;
};

// What a run needs to keep the pause of the report folder it works in: the
// records, the press that started it, the pause, and the clock.
struct FolderPauseOfRun {
    PauseRecords* records = nullptr;
    FolderPause::Clock::time_point pressedAt;
    FolderPause::Clock::duration pause {};
    std::function<FolderPause::Clock::time_point()> now;
};

// The files of one run as the Extract action works on them, whose hold of the
// report folder keeps the folder's pause where no other copy's run can come
// between: once the folder is held, a press that its pause holds lets go of
// it again and the hold fails with kSharingViolation, as when another copy
// holds it (heldByPause() tells the two apart); and the hold of a run that
// has begun to empty the mailbox records the run's end before it lets go, so
// that the next copy to hold the folder sees it.
class PausedFolderFiles : public ForwardingFileSystem {
public:
    // `outcome` tells whether the run has begun to empty the mailbox.
    PausedFolderFiles(FileSystem& inner, const FolderPauseOfRun& pause, const ExtractOutcome* outcome);

    int lockFolder(const std::string& folder, Handle& lock) override;
    void unlockFolder(Handle lock) override;

    // Whether a hold failed because the folder's pause held the press.
    bool heldByPause() const { return m_heldByPause; }

private:
    const FolderPauseOfRun& m_pause;
    const ExtractOutcome* m_outcome;
    bool m_heldByPause = false;
    // The folder held, when known.
    std::optional<PausedFolder> m_heldFolder;
};

// The folder `folder` (the folder part of a formed file name: "" is the
// current directory) as the pause records know it. Fails (none) when it
// cannot be found; a birth that cannot be read is 0.
std::optional<PausedFolder> pausedFolder(FileSystem& fileSystem, const std::string& folder);

// The folder a report folder value has its report files in, as the pause
// records know it. Fails (none) when that folder cannot be found.
std::optional<PausedFolder> pausedReportFolder(FileSystem& fileSystem, std::string_view reportFolder);

}  // namespace corvinel
