#pragma once

#include "textfile/FileSystem.h"

#include <string>

namespace corvinel {

// Puts many files written into one folder on stable storage at little more
// than the cost of writing them: once started, the storage of the folder is
// flushed in the background while later files are written, and finish()
// waits only for what is left. What runs in the background ends when this
// does, on every path.
class StorageFlush {
public:
    explicit StorageFlush(FileSystem& fileSystem) : m_fileSystem(fileSystem) {}
    ~StorageFlush();
    StorageFlush(const StorageFlush&) = delete;
    StorageFlush& operator=(const StorageFlush&) = delete;

    // Starts flushing the storage that holds `folder` (the folder part of a
    // formed file name) in the background. Fails with the codes of
    // FileSystem::flushStorage.
    void start(const std::string& folder);

    // Flushes the folder's storage once more and stops the background
    // flushing, so that everything written there is on stable storage when it
    // returns. Fails with the first failure of any of its flushes, early or
    // final. Does nothing when not started.
    void finish();

    // Stops the background flushing without a final flush, for work that is
    // given up: what it met no longer matters. Once this returns the files
    // it had in hand are closed (on Windows it closes each file it flushes).
    // Never fails; does nothing when not started.
    void stop();

private:
    FileSystem& m_fileSystem;
    std::string m_folder;
    FileSystem::Handle m_flusher = FileSystem::kNoHandle;  // kNoHandle: not running
};

}  // namespace corvinel
