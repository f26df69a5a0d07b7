#include "app/shared/FolderPause.h"
#include "app/shared/PauseRecordFile.h"
#include "extract/MailboxNames.h"
#include "textfile/IoError.h"

#include <cstdio>
#include <string>

namespace corvinel {

FilePauseRecords::FilePauseRecords(std::filesystem::path folder) : m_folder(std::move(folder)) {}

void FilePauseRecords::change(const FileSystem::FileIdentity& folder, const Change& change)
{
    char name[48];
    std::snprintf(name, sizeof name, "pause-%llx-%llx", static_cast<unsigned long long>(folder.device),
                  static_cast<unsigned long long>(folder.index));
    if (m_folder.empty() || !usablePauseRecordsFolder(m_folder)) {
        change(std::nullopt);
        return;
    }
    // A folder that has no record yet gets one only when there is something
    // to record: a press looks without leaving a file behind.
    std::error_code error;
    if (!std::filesystem::exists(m_folder / name, error) && !error && !change(std::nullopt))
        return;
    const PauseRecordFile record(m_folder / name);
    if (!record.open()) {
        change(std::nullopt);
        return;
    }
    std::optional<Clock::time_point> recorded;
    if (const std::optional<std::int64_t> nanoseconds = record.read())
        recorded = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(*nanoseconds)));
    if (const std::optional<Clock::time_point> moment = change(recorded))
        record.write(std::chrono::duration_cast<std::chrono::nanoseconds>(moment->time_since_epoch()).count());
}

PauseRecords& systemPauseRecords()
{
    static FilePauseRecords records(systemPauseRecordsFolder());
    return records;
}

FolderPause::FolderPause(PauseRecords& records, const FileSystem::FileIdentity& folder, Clock::time_point now,
                         Clock::duration pause)
    : m_records(records), m_folder(folder), m_now(now), m_pause(pause)
{
}

bool FolderPause::pressHeld(Clock::time_point pressedAt, bool heldHere)
{
    bool held = heldHere;
    m_records.change(m_folder, [&](std::optional<Clock::time_point> recorded) -> std::optional<Clock::time_point> {
        if (recorded && *recorded > m_now)
            recorded.reset();
        // The same test as PressPause's own; a press that went down before the
        // moment (during the run of another copy) is held too.
        if (recorded && pressedAt - *recorded < m_pause)
            held = true;
        if (!held || (recorded && *recorded >= pressedAt))
            return std::nullopt;
        return pressedAt;
    });
    return held;
}

void FolderPause::runEnded(Clock::time_point endedAt)
{
    m_records.change(m_folder, [&](std::optional<Clock::time_point> recorded) -> std::optional<Clock::time_point> {
        if (recorded && *recorded <= m_now && *recorded >= endedAt)
            return std::nullopt;
        return endedAt;
    });
}

PausedFolderFiles::PausedFolderFiles(FileSystem& inner, const FolderPauseOfRun& pause, const ExtractOutcome* outcome)
    : ForwardingFileSystem(inner), m_pause(pause), m_outcome(outcome)
{
}

int PausedFolderFiles::lockFolder(const std::string& folder, Handle& lock)
{
    if (const int code = ForwardingFileSystem::lockFolder(folder, lock))
        return code;
    FileSystem::FileIdentity identity;
    // "." names the folder itself on every host, "" being the current one.
    if (ForwardingFileSystem::fileIdentity(folder + ".", identity) != 0)
        return 0;
    m_heldFolder = identity;
    FolderPause pause(*m_pause.records, identity, m_pause.now(), m_pause.pause);
    if (!pause.pressHeld(m_pause.pressedAt, false))
        return 0;
    m_heldByPause = true;
    m_heldFolder.reset();
    ForwardingFileSystem::unlockFolder(lock);
    return io_code::kSharingViolation;
}

void PausedFolderFiles::unlockFolder(Handle lock)
{
    if (m_heldFolder && m_outcome && m_outcome->emptyingBegun.load(std::memory_order_relaxed)) {
        const FolderPause::Clock::time_point now = m_pause.now();
        FolderPause(*m_pause.records, *m_heldFolder, now, m_pause.pause).runEnded(now);
    }
    m_heldFolder.reset();
    ForwardingFileSystem::unlockFolder(lock);
}

std::optional<FileSystem::FileIdentity> reportFolderIdentity(FileSystem& fileSystem, std::string_view reportFolder)
{
    FileSystem::FileIdentity identity;
    if (fileSystem.fileIdentity(reportFilesFolder(reportFolder) + ".", identity) != 0)
        return std::nullopt;
    return identity;
}

}  // namespace corvinel
