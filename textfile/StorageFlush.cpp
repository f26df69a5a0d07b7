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
    // The final flush starts while the background one may still be at work,
    // so the two wait for the disk together rather than one after the other.
    // A failure met in the background came first and is the one told.
    const int finalCode = m_fileSystem.flushStorage(m_folder);
    throwIfFailed(m_fileSystem.close(m_flusher));
    throwIfFailed(finalCode);
}

}  // namespace corvinel
