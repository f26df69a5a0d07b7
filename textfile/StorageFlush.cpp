#include "textfile/StorageFlush.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"

namespace corvinel {

StorageFlush::~StorageFlush()
{
    // Left without finish(): a failure ended the work, and what the
    // background flushing met no longer matters.
    stop();
}

void StorageFlush::stop()
{
    if (m_flusher == FileSystem::kNoHandle)
        return;
    m_fileSystem.stopStorageFlush(m_flusher);
    m_flusher = FileSystem::kNoHandle;
}

void StorageFlush::start(const std::string& folder)
{
    FileSystem::Handle flusher = FileSystem::kNoHandle;
    throwIfFailed(m_fileSystem.startStorageFlush(folder, flusher), m_fileSystem, folder);
    m_folder = folder;
    m_flusher = flusher;
}

void StorageFlush::finish()
{
    if (m_flusher == FileSystem::kNoHandle)
        return;
    const FileSystem::Handle flusher = m_flusher;
    m_flusher = FileSystem::kNoHandle;
    // The final flush starts while the background one may still be at work,
    // so the two wait for the disk together rather than one after the other.
    // A failure met in the background came first and is the one told.
    const int finalCode = m_fileSystem.flushStorage(m_folder);
    const int finalHostError = m_fileSystem.lastHostError();
    throwIfFailed(m_fileSystem.stopStorageFlush(flusher), m_fileSystem, m_folder);
    if (finalCode != 0)
        throw IoError(finalCode, m_folder, finalHostError);
}

}  // namespace corvinel
