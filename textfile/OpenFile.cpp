#include "textfile/OpenFile.h"
#include "textfile/IoError.h"

namespace corvinel {

void throwIfFailed(int code)
{
    if (code != 0)
        throw IoError(code);
}

OpenFile::~OpenFile()
{
    if (isOpen())
        m_fileSystem->close(m_handle);
}

void OpenFile::open(const std::string& path, FileSystem::OpenMode mode)
{
    if (isOpen())
        close();
    FileSystem::Handle handle = FileSystem::kNoHandle;
    throwIfFailed(m_fileSystem->open(path, mode, handle));
    m_handle = handle;
}

void OpenFile::requireOpen() const
{
    if (!isOpen())
        throw IoError(io_code::kFileNotOpen);
}

std::size_t OpenFile::read(char* buffer, std::size_t capacity)
{
    requireOpen();
    std::size_t count = 0;
    throwIfFailed(m_fileSystem->read(m_handle, buffer, capacity, count));
    return count;
}

void OpenFile::write(std::string_view bytes)
{
    requireOpen();
    throwIfFailed(m_fileSystem->write(m_handle, bytes.data(), bytes.size()));
}

void OpenFile::truncate(std::uint64_t size)
{
    requireOpen();
    throwIfFailed(m_fileSystem->truncate(m_handle, size));
}

FileSystem::Stamp OpenFile::stamp()
{
    requireOpen();
    FileSystem::Stamp stamp;
    throwIfFailed(m_fileSystem->stamp(m_handle, stamp));
    return stamp;
}

void OpenFile::flush()
{
    requireOpen();
    throwIfFailed(m_fileSystem->flush(m_handle));
}

void OpenFile::close()
{
    if (!isOpen())
        return;
    const FileSystem::Handle handle = m_handle;
    m_handle = FileSystem::kNoHandle;
    throwIfFailed(m_fileSystem->close(handle));
}

}  // namespace corvinel
