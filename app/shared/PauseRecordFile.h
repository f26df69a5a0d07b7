#pragma once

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
    // The number it holds; none for a file that holds no whole number (a
    // new one).
    std::optional<std::int64_t> read() const;
    // Puts `number` in its place; a failure leaves it as it was or empty,
    // which reads as none.
    void write(std::int64_t number) const;

private:
    // A descriptor on POSIX systems, a HANDLE on Windows; -1 when none.
    std::intptr_t m_file = -1;
};

}  // namespace corvinel
