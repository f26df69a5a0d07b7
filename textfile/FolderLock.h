#pragma once

#include "textfile/FileSystem.h"

#include <string>

namespace corvinel {

// Holds a folder for this program alone for as long as it lives, so that two
// copies of the program never work in the same folder at once (see
// FileSystem::lockFolder). Nothing is created in the folder.
class FolderLock {
public:
    // Holds `folder`. Fails with kSharingViolation when another copy of the
    // program holds it, and with the other codes of lockFolder
    // (kAccessDenied, ...). A folder that does not
    // exist is held by nobody and is no failure here: whatever is to be made
    // in it fails on its own.
    FolderLock(FileSystem& fileSystem, const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    FileSystem& m_fileSystem;
    FileSystem::Handle m_lock = FileSystem::kNoHandle;  // kNoHandle: nothing held
};

}  // namespace corvinel
