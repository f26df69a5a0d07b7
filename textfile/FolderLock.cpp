/*
 * Ties a folder lock to an object's lifetime: the constructor takes it, the destructor releases
 * it.
 */
#include "textfile/FolderLock.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"

namespace corvinel {

FolderLock::FolderLock(FileSystem& fileSystem, const std::string& folder) : m_fileSystem(fileSystem)
{
    FileSystem::Handle lock = FileSystem::kNoHandle;
    const int code = m_fileSystem.lockFolder(folder, lock);
    // A missing folder leaves m_lock at kNoHandle, so the destructor has nothing to release.
    if (io_code::leadsToNoFile(code))
        return;
    if (code != 0)
        throwIfFailed(code, m_fileSystem, folder);
    m_lock = lock;
}

FolderLock::~FolderLock()
{
    if (m_lock != FileSystem::kNoHandle)
        m_fileSystem.unlockFolder(m_lock);
}

}  // namespace corvinel
