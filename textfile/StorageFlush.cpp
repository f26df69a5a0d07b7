#include "textfile/StorageFlush.h"
#include "textfile/OpenFile.h"

namespace corvinel {

StorageFlush::~StorageFlush()
{
    // Left without finish(): a failure ended the work, and what the
    // background flushing met no longer matters.
    if (m_running)
        m_fileSystem.close(m_flusher);
}

void StorageFlush::start(const std::string& folder)
{
    throwIfFailed(m_fileSystem.startStorageFlush(folder, m_flusher));
    m_folder = folder;
    m_running = true;
}

void StorageFlush::finish()
{
    if (!m_running)
        return;
    m_running = false;
    throwIfFailed(m_fileSystem.close(m_flusher));
    throwIfFailed(m_fileSystem.flushStorage(m_folder));
}

}  // namespace corvinel
