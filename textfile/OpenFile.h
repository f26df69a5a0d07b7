#pragma once

#include "textfile/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvinel {

// One open file of the host, closed on every path: by close(), which reports
// what the close found, or quietly by the destructor when a failure left it
// open. Every operation throws IoError with the code of FileSystem.h.
class OpenFile {
public:
    explicit OpenFile(FileSystem& fileSystem) : m_fileSystem(&fileSystem) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    // Opens `path` with the sharing of `mode`; a file still open here is
    // closed first. Can fail with any open code of FileSystem.h.
    void open(const std::string& path, FileSystem::OpenMode mode);
    bool isOpen() const { return m_handle != FileSystem::kNoHandle; }

    // Reads up to `capacity` bytes; returns 0 only at the end of the file.
    std::size_t read(char* buffer, std::size_t capacity);
    // Writes every byte or fails (kDiskFull when the disk is full).
    void write(std::string_view bytes);
    void truncate(std::uint64_t size);
    FileSystem::Stamp stamp();
    // Flushes this file to stable storage.
    void flush();
    // Closes the file; it is closed even when this throws. Closing a file that
    // is not open does nothing.
    void close();

    FileSystem& fileSystem() const { return *m_fileSystem; }

private:
    void requireOpen() const;
    // Throws IoError for a failed call on this file unless code is 0.
    void check(int code) const;

    FileSystem* m_fileSystem;
    std::string m_path;  // the file opened last, named in errors
    FileSystem::Handle m_handle = FileSystem::kNoHandle;  // kNoHandle: closed
};

// Throws IoError(code) unless code is 0.
void throwIfFailed(int code);
// Throws IoError for a call on `file` that `fileSystem` failed with `code`,
// keeping the host's error number behind it, unless code is 0.
void throwIfFailed(int code, const FileSystem& fileSystem, const std::string& file);

}  // namespace corvinel
