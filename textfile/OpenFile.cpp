/*
 * Wraps one FileSystem handle and turns failure codes into IoError. Reading, writing, truncating,
 * stamping and flushing first demand an open handle, then pass the code to check, which adds the
 * path and the host's error number.
 */
#include "textfile/OpenFile.h"
#include "textfile/IoError.h"

namespace corvinel {

void throwIfFailed(int code)
{
    if (code != 0)
        throw IoError(code);
}

void throwIfFailed(int code, const FileSystem& fileSystem, const std::string& file)
{
    // The host's number is fetched at once, before another call on the file system can replace it.
    if (code != 0)
        throw IoError(code, file, fileSystem.lastHostError());
}

void OpenFile::check(int code) const
{
    throwIfFailed(code, *m_fileSystem, m_path);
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
    m_path = path;
    // m_handle is set only after this passes, so a failed open leaves the object closed, while
    // m_path already names the file for the error.
    check(m_fileSystem->open(path, mode, handle));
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
    check(m_fileSystem->read(m_handle, buffer, capacity, count));
    return count;
}

void OpenFile::write(std::string_view bytes)
{
    requireOpen();
    check(m_fileSystem->write(m_handle, bytes.data(), bytes.size()));
}

void OpenFile::truncate(std::uint64_t size)
{
    requireOpen();
    check(m_fileSystem->truncate(m_handle, size));
}

FileSystem::Stamp OpenFile::stamp()
{
    requireOpen();
    FileSystem::Stamp stamp;
    check(m_fileSystem->stamp(m_handle, stamp));
    return stamp;
}

void OpenFile::flush()
{
    requireOpen();
    check(m_fileSystem->flush(m_handle));
}

void OpenFile::close()
{
    if (!isOpen())
        return;
    const FileSystem::Handle handle = m_handle;
    // Cleared before check can throw, so the destructor never closes the same handle a second
    // time.
    m_handle = FileSystem::kNoHandle;
    check(m_fileSystem->close(handle));
}

}  // namespace corvinel
