#include "textfile/SaveFile.h"
#include "textfile/IoError.h"

namespace corvinel {

SaveFile::SaveFile(FileSystem& fileSystem) : m_fileSystem(fileSystem), m_oldFile(fileSystem), m_newFile(fileSystem) {}

SaveFile::~SaveFile()
{
    discard();
}

void SaveFile::discard()
{
    if (m_newName.empty())
        return;
    try {
        m_newFile.close();
    } catch (const IoError&) {
        // What was written is removed below; its fate does not matter.
    }
    m_fileSystem.removeFile(m_newName);
    m_newName.clear();
}

void SaveFile::open(const std::string& path)
{
    discard();
    m_finalName = m_fileSystem.finalName(path);
    // Held for writing until the new content takes its place, so that nobody
    // writes the old file in between.
    if (m_fileSystem.fileExists(m_finalName))
        m_oldFile.open(m_finalName, FileSystem::OpenMode::WriteKeep);
    const std::string newName = m_finalName + ".new";
    m_newFile.open(newName);
    m_newName = newName;
}

void SaveFile::commit()
{
    try {
        m_newFile.flushToStorage();
        m_newFile.close();
        // Closed before the replacement, which is the last step: a save that
        // reports a failure has always left the old file in place.
        m_oldFile.close();
        throwIfFailed(m_fileSystem.replaceFile(m_newName, m_finalName), m_fileSystem, m_finalName);
    } catch (const IoError&) {
        discard();
        throw;
    }
    m_newName.clear();
}

}  // namespace corvinel
