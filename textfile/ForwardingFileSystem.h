/*
 * Forwards file-system calls to an inner FileSystem held by reference and hands back its codes,
 * results and handles unchanged. Handles therefore belong to the inner object, and one opened
 * through the wrapper means the same when used on the inner object directly. A derived class
 * overrides single calls and reaches the real work through m_inner. Calls that the inner object
 * makes on itself do not pass through those overrides.
 */
#pragma once

#include "textfile/FileSystem.h"

namespace corvinel {

// Passes every call to another FileSystem. Wrappers that watch, time or
// disturb some calls (tests, benchmarks) derive from it and change only those.
class ForwardingFileSystem : public FileSystem {
public:
    // The inner object is not owned and must outlive this one.
    explicit ForwardingFileSystem(FileSystem& inner = systemFileSystem()) : m_inner(inner) {}

    int open(const std::string& path, OpenMode mode, Handle& handle) override { return m_inner.open(path, mode, handle); }
    int read(Handle h, char* buffer, std::size_t capacity, std::size_t& count) override
    {
        return m_inner.read(h, buffer, capacity, count);
    }
    int write(Handle h, const char* data, std::size_t size) override { return m_inner.write(h, data, size); }
    int truncate(Handle h, std::uint64_t size) override { return m_inner.truncate(h, size); }
    int stamp(Handle h, Stamp& stamp) override { return m_inner.stamp(h, stamp); }
    int flush(Handle h) override { return m_inner.flush(h); }
    int flushStorage(const std::string& folder) override { return m_inner.flushStorage(folder); }
    // The flusher handle comes from the inner object, so stopStorageFlush must reach that same
    // object with it.
    int startStorageFlush(const std::string& folder, Handle& flusher) override
    {
        return m_inner.startStorageFlush(folder, flusher);
    }
    int stopStorageFlush(Handle flusher) override { return m_inner.stopStorageFlush(flusher); }
    int close(Handle h) override { return m_inner.close(h); }
    bool fileExists(const std::string& path) override { return m_inner.fileExists(path); }
    int fileIdentity(const std::string& path, FileIdentity& identity) override
    {
        return m_inner.fileIdentity(path, identity);
    }
    int fileBirth(const std::string& path, std::uint64_t& birth) override { return m_inner.fileBirth(path, birth); }
    int listFolder(const std::string& folder, const FolderEntryCall& eachName) override
    {
        return m_inner.listFolder(folder, eachName);
    }
    bool removeFile(const std::string& path) override { return m_inner.removeFile(path); }
    int replaceFile(const std::string& from, const std::string& to) override { return m_inner.replaceFile(from, to); }
    int moveName(const std::string& from, const std::string& to) override { return m_inner.moveName(from, to); }
    int makeHiddenFolder(const std::string& folder) override { return m_inner.makeHiddenFolder(folder); }
    int removeFolder(const std::string& folder) override { return m_inner.removeFolder(folder); }
    std::string finalName(const std::string& path) override { return m_inner.finalName(path); }
    int lockFolder(const std::string& folder, Handle& lock) override { return m_inner.lockFolder(folder, lock); }
    void unlockFolder(Handle lock) override { m_inner.unlockFolder(lock); }
    // Asks the inner object, so a derived class that fails a call by itself, without forwarding
    // it, still reports the number of an earlier call unless it overrides this too.
    int lastHostError() const override { return m_inner.lastHostError(); }

protected:
    FileSystem& m_inner;
};

}  // namespace corvinel
