#pragma once

#include "textfile/FileSystem.h"

#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace corvinel::test {

// Files held in memory, by name: for the fuzz targets, which run the core
// thousands of times a second. Every name can be created (there are no
// folders), nothing is shared or locked, and flushing does nothing. A read
// hands back at most `readPiece` bytes, so that the reader's buffer ends can
// be made to fall anywhere.
class MemoryFileSystem : public FileSystem {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::size_t readPiece = std::numeric_limits<std::size_t>::max();

    int open(const std::string& path, OpenMode mode, Handle& handle) override;
    int read(Handle handle, char* buffer, std::size_t capacity, std::size_t& count) override;
    int write(Handle handle, const char* data, std::size_t size) override;
    int truncate(Handle handle, std::uint64_t size) override;
    int stamp(Handle handle, Stamp& stamp) override;
    int flush(Handle handle) override;
    int flushStorage(const std::string& folder) override;
    int startStorageFlush(const std::string& folder, Handle& flusher) override;
    int stopStorageFlush(Handle flusher) override;
    int close(Handle handle) override;
    bool fileExists(const std::string& path) override;
    // Every name is a file of its own.
    int fileIdentity(const std::string& path, FileIdentity& identity) override;
    // The names held that begin with `folder` and hold no separator after it.
    int listFolder(const std::string& folder, const FolderEntryCall& eachName) override;
    bool removeFile(const std::string& path) override;
    int replaceFile(const std::string& from, const std::string& to) override;
    // Moves a file, or every file under a folder made by makeHiddenFolder.
    int moveName(const std::string& from, const std::string& to) override;
    // Folders are names of their own, in `folders`, holding nothing.
    int makeHiddenFolder(const std::string& folder) override;
    // Refused while a file's name begins with the folder's.
    int removeFolder(const std::string& folder) override;
    // There are no links: every name is final.
    std::string finalName(const std::string& path) override { return path; }
    // Nobody else runs here: a folder is always free.
    int lockFolder(const std::string& folder, Handle& lock) override;
    void unlockFolder(Handle lock) override;

private:
    struct OpenEntry {
        std::string path;
        std::size_t position = 0;
    };
    OpenEntry* entry(Handle handle);
    void changed(const std::string& path);

    std::map<Handle, OpenEntry> m_open;
    Handle m_nextHandle = 3;
    // How often each file changed, standing in for its modification time.
    std::map<std::string, std::int64_t> m_changes;
};

}  // namespace corvinel::test
