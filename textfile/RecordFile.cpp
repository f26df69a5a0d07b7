#include "textfile/RecordFile.h"
#include "textfile/IoError.h"

namespace corvinel {

RecordFile::~RecordFile()
{
    if (!m_file.isOpen() || !m_madeHere)
        return;
    try {
        if (m_file.stamp().size != 0)
            return;
        m_file.close();
    } catch (const IoError&) {
        return;  // a file that cannot be looked at or closed is left as it is
    }
    // Under the name it was made as: a dangling link at the name led there.
    m_file.fileSystem().removeFile(m_file.fileSystem().finalName(m_path));
}

void RecordFile::open(const std::string& path)
{
    FileSystem& fileSystem = m_file.fileSystem();
    // Made here when missing a moment before. A file another program made in
    // that moment is removed only while it is still empty.
    const bool existed = fileSystem.fileExists(path);
    m_file.open(path, FileSystem::OpenMode::RecordKeep);
    m_path = path;
    m_madeHere = !existed;
    m_stampAtOpen = m_file.stamp();
}

bool RecordFile::changedSinceOpened()
{
    return m_file.stamp() != m_stampAtOpen;
}

void RecordFile::writeSingleRecord(std::string_view record)
{
    m_madeHere = false;
    m_file.truncate(0);
    m_file.write(record);
    m_file.close();
}

}  // namespace corvinel
