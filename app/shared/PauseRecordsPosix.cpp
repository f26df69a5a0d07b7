/*
 * Keeps a pause record in a locked file through POSIX calls. The constructor opens and locks the
 * file, and the destructor closes it, which lets the lock go. A constructor that fails leaves
 * m_file at -1, so open() tells whether there is a file to read or write.
 */
#include "app/shared/PauseRecordFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvinel {

bool usablePauseRecordsFolder(const std::filesystem::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link fails S_ISDIR even when it leads to a
    // folder.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path systemPauseRecordsFolder()
{
    // The user's runtime folder lives as long as the session; /tmp is
    // everyone's, so the folder there is checked to be the user's alone.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::filesystem::path(runtime) / "corvinel";
    return "/tmp/corvinel-" + std::to_string(::geteuid());
}

PauseRecordFile::PauseRecordFile(const std::filesystem::path& name)
{
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    // Held for a read and a write: no other copy waits long.
    int result;
    do {
        // Waits while another open of the file holds the lock; a signal can interrupt the wait,
        // which then starts again.
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return;
    }
    m_file = fd;
}

PauseRecordFile::~PauseRecordFile()
{
    if (m_file >= 0)
        ::close(static_cast<int>(m_file));
}

bool PauseRecordFile::open() const
{
    return m_file >= 0;
}

long long PauseRecordFile::readFromStart(char* bytes, std::size_t capacity) const
{
    ssize_t count;
    do {
        count = ::pread(static_cast<int>(m_file), bytes, capacity, 0);
    } while (count < 0 && errno == EINTR);
    return count;
}

bool PauseRecordFile::writeWhole(const char* bytes, std::size_t size) const
{
    const int fd = static_cast<int>(m_file);
    // The cut comes last: 16 bytes written over a 20-byte file leave 4 old ones until ftruncate
    // drops them. A short write gives false before that.
    return ::pwrite(fd, bytes, size, 0) == static_cast<ssize_t>(size) &&
           ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

void PauseRecordFile::empty() const
{
    static_cast<void>(::ftruncate(static_cast<int>(m_file), 0));
}

}  // namespace corvinel
