#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvinel {

// The host's half of FilePauseRecords: one file of its own per platform
// (PauseRecordsPosix.cpp, PauseRecordsWindows.cpp), chosen by the build.

// Makes the records' folder for the user alone when it is missing. False
// when it cannot be made, or is not a folder that only the user may change.
bool usablePauseRecordsFolder(const std::filesystem::path& folder);

// The folder of systemPauseRecords().
std::filesystem::path systemPauseRecordsFolder();

// One record file, opened (made when missing) and locked against every
// other process for as long as it lives.
class PauseRecordFile {
public:
    explicit PauseRecordFile(const std::filesystem::path& name);
    ~PauseRecordFile();
    PauseRecordFile(const PauseRecordFile&) = delete;
    PauseRecordFile& operator=(const PauseRecordFile&) = delete;

    // False when it could not be opened or locked.
    bool open() const;

    // What a record holds: the birth of the folder it was made for, and a
    // moment as nanoseconds of the steady clock.
    struct Record {
        std::uint64_t birth = 0;
        std::int64_t moment = 0;
    };
    // The record it holds; none for a file that does not hold one whole
    // record and nothing more (a new one, or one cut short).
    std::optional<Record> read() const;
    // Puts `record` in its place, the file's length set to it; a failure
    // leaves it empty, which reads as none.
    void write(const Record& record) const;

private:
    // The host's half: reads up to `capacity` bytes from the start, giving
    // how many it read (-1 on failure); puts `size` bytes at the start and
    // sets the length to them (false on failure); sets the length to 0.
    long long readFromStart(char* bytes, std::size_t capacity) const;
    bool writeWhole(const char* bytes, std::size_t size) const;
    void empty() const;

    // A descriptor on POSIX systems, a HANDLE on Windows; -1 when none.
    std::intptr_t m_file = -1;
};

}  // namespace corvinel
