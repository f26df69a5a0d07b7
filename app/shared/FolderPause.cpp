#include "app/shared/FolderPause.h"
#include "app/shared/PauseRecordFile.h"
#include "extract/MailboxNames.h"
#include "textfile/IoError.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace corvinel {

// The numbers are kept in the bytes of this machine; they never leave it.
std::optional<PauseRecordFile::Record> PauseRecordFile::read() const
{
    Record record;
    char bytes[sizeof record.birth + sizeof record.moment + 1];
    if (readFromStart(bytes, sizeof bytes) != static_cast<long long>(sizeof bytes - 1))
        return std::nullopt;
    std::memcpy(&record.birth, bytes, sizeof record.birth);
    std::memcpy(&record.moment, bytes + sizeof record.birth, sizeof record.moment);
    return record;
}

void PauseRecordFile::write(const Record& record) const
{
    char bytes[sizeof record.birth + sizeof record.moment];
    std::memcpy(bytes, &record.birth, sizeof record.birth);
    std::memcpy(bytes + sizeof record.birth, &record.moment, sizeof record.moment);
    if (!writeWhole(bytes, sizeof bytes))
        empty();
}

FilePauseRecords::FilePauseRecords(std::filesystem::path folder) : m_folder(std::move(folder)) {}

void FilePauseRecords::change(const PausedFolder& folder, const Change& change)
{
    char name[48];
    std::snprintf(name, sizeof name, "pause-%llx-%llx", static_cast<unsigned long long>(folder.identity.device),
                  static_cast<unsigned long long>(folder.identity.index));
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
    const std::optional<PauseRecordFile::Record> read = record.read();
    if (read && read->birth == folder.birth)
        recorded = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(read->moment)));
    if (const std::optional<Clock::time_point> moment = change(recorded))
        record.write({folder.birth, std::chrono::duration_cast<std::chrono::nanoseconds>(moment->time_since_epoch()).count()});
}

PauseRecords& systemPauseRecords()
{
    static FilePauseRecords records(systemPauseRecordsFolder());
    return records;
}

FolderPause::FolderPause(PauseRecords& records, const PausedFolder& folder, Clock::time_point now,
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
    m_heldFolder = pausedFolder(*this, folder);
    if (!m_heldFolder)
        return 0;
    FolderPause pause(*m_pause.records, *m_heldFolder, m_pause.now(), m_pause.pause);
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

std::optional<PausedFolder> pausedFolder(FileSystem& fileSystem, const std::string& folder)
{
    // "." names the folder itself on every host, "" being the current one.
    PausedFolder paused;
    if (fileSystem.fileIdentity(folder + ".", paused.identity) != 0)
        return std::nullopt;
    if (fileSystem.fileBirth(folder + ".", paused.birth) != 0)
        paused.birth = 0;
    return paused;
}

std::optional<PausedFolder> pausedReportFolder(FileSystem& fileSystem, std::string_view reportFolder)
{
    return pausedFolder(fileSystem, reportFilesFolder(reportFolder));
}

}  // namespace corvinel
