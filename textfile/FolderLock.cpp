#include "textfile/FolderLock.h"
#include "textfile/IoError.h"

namespace corvinel {

FolderLock::FolderLock(FileSystem& fileSystem, const std::string& folder) : m_fileSystem(fileSystem)
{
    const int code = m_fileSystem.lockFolder(folder, m_handle);
    if (code == io_code::kFileNotFound || code == io_code::kInvalidFilename)
        return;
    if (code != 0)
        throw IoError(code);
    m_held = true;
}

FolderLock::~FolderLock()
{
    // Letting go of a folder changes nothing on disk: a failure here has
    // nothing to report.
    if (m_held)
        m_fileSystem.close(m_handle);
}

}  // namespace corvinel
