#include "app/shared/FolderPause.h"
#include "app/shared/PauseRecordFile.h"
#include "extract/MailboxNames.h"

#include <cstdio>
#include <string>

namespace corvinel {

FilePauseRecords::FilePauseRecords(std::filesystem::path folder) : m_folder(std::move(folder)) {}

void FilePauseRecords::change(const FileSystem::FileIdentity& folder, const Change& change)
{
    char name[48];
    std::snprintf(name, sizeof name, "pause-%llx-%llx", static_cast<unsigned long long>(folder.device),
                  static_cast<unsigned long long>(folder.index));
    std::optional<PauseRecordFile> record;
    if (!m_folder.empty() && usablePauseRecordsFolder(m_folder))
        record.emplace(m_folder / name);
    if (!record || !record->open()) {
        change(std::nullopt);
        return;
    }
    std::optional<Clock::time_point> recorded;
    if (const std::optional<std::int64_t> nanoseconds = record->read())
        recorded = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(*nanoseconds)));
    if (const std::optional<Clock::time_point> moment = change(recorded))
        record->write(std::chrono::duration_cast<std::chrono::nanoseconds>(moment->time_since_epoch()).count());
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
        // The same test as RunGuard's own; a press that went down before the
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

std::optional<FileSystem::FileIdentity> reportFolderIdentity(FileSystem& fileSystem, std::string_view reportFolder)
{
    // "." names the folder itself on every host, "" being the current one.
    FileSystem::FileIdentity identity;
    if (fileSystem.fileIdentity(reportFilesFolder(reportFolder) + ".", identity) != 0)
        return std::nullopt;
    return identity;
}

}  // namespace corvinel
