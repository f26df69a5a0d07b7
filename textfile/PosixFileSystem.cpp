// The host layer on POSIX systems (Linux). Sharing is made with open file
// description locks: readers take a shared lock and writers an exclusive one,
// both without waiting, so that a file another program holds for writing (or
// that we hold while another program reads it) is refused with 32, as share
// modes would on Windows. A Windows build gives its own implementation of
// FileSystem with share modes instead.
#include "textfile/FileSystem.h"
#include "textfile/IoError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvinel {

namespace {

// The one table from the host's error numbers to the program's codes.
int codeFromErrno(int error)
{
    switch (error) {
    case 0: return 0;
    case ENOENT: return io_code::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return io_code::kInvalidFilename;
    case EMFILE:
    case ENFILE: return io_code::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return io_code::kAccessDenied;
    case EAGAIN: return io_code::kSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return io_code::kDiskFull;
    default: return io_code::kHostErrorBase + error;
    }
}

// A backslash in a folder value acts as the folder separator, as the window's
// captions ask the user to end folders with one; file names never hold one.
std::string hostPath(const std::string& path)
{
    std::string host = path;
    for (char& c : host)
        if (c == '\\')
            c = '/';
    return host;
}

bool isFolder(const std::string& hostName)
{
    struct stat info {};
    return ::stat(hostName.empty() ? "." : hostName.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An open that found no file: 2 when its folder is there, 3 when not.
int missingFileCode(const std::string& hostName)
{
    return isFolder(folderOf(hostName)) ? io_code::kFileNotFound : io_code::kInvalidFilename;
}

// Takes a lock on the whole file without waiting. A file system without locks
// (ENOLCK, EINVAL) shares nothing, as it would for any other program there.
int lockWholeFile(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    if (errno == EAGAIN || errno == EACCES)
        return io_code::kSharingViolation;
    if (errno == ENOLCK || errno == EINVAL)
        return 0;
    return codeFromErrno(errno);
}

int openRetrying(const std::string& hostName, int flags)
{
    int fd;
    do {
        fd = ::open(hostName.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

class PosixFileSystem final : public FileSystem {
public:
    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        const std::string name = hostPath(path);
        int flags = O_CLOEXEC;
        switch (mode) {
        case OpenMode::ReadShared: flags |= O_RDONLY; break;
        case OpenMode::WriteReplace:
        case OpenMode::WriteKeep: flags |= O_WRONLY | O_CREAT; break;
        case OpenMode::RecordReplace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        }
        // Most files written are new: one made here by O_EXCL is empty and no
        // folder, so it needs no look before it is locked.
        bool created = false;
        int fd;
        if (mode == OpenMode::WriteReplace) {
            fd = openRetrying(name, flags | O_EXCL);
            created = fd >= 0;
            if (!created && errno == EEXIST)
                fd = openRetrying(name, flags);
        } else {
            fd = openRetrying(name, flags);
        }
        if (fd < 0)
            return errno == ENOENT ? missingFileCode(name) : codeFromErrno(errno);

        int code = 0;
        struct stat info {};  // all 0, an empty file, for one made here
        if (!created && ::fstat(fd, &info) != 0)
            code = codeFromErrno(errno);
        else if (S_ISDIR(info.st_mode))
            code = io_code::kAccessDenied;
        else if (mode == OpenMode::ReadShared)
            code = lockWholeFile(fd, F_RDLCK);
        else if (mode != OpenMode::RecordReplace)
            code = lockWholeFile(fd, F_WRLCK);
        // Emptied only now that nobody else holds it: O_TRUNC would have
        // emptied a file another program is still writing.
        if (code == 0 && mode == OpenMode::WriteReplace && info.st_size != 0 && ::ftruncate(fd, 0) != 0)
            code = codeFromErrno(errno);
        if (code != 0) {
            ::close(fd);
            return code;
        }
        handle = fd;
        return 0;
    }

    int read(Handle handle, char* buffer, std::size_t capacity, std::size_t& count) override
    {
        ssize_t got;
        do {
            got = ::read(handle, buffer, capacity);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            count = 0;
            return codeFromErrno(errno);
        }
        count = static_cast<std::size_t>(got);
        return 0;
    }

    int write(Handle handle, const char* data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t put = ::write(handle, data, size);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return codeFromErrno(errno);
            }
            if (put == 0)
                return io_code::kDiskFull;
            data += put;
            size -= static_cast<std::size_t>(put);
        }
        return 0;
    }

    int truncate(Handle handle, std::uint64_t size) override
    {
        return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : codeFromErrno(errno);
    }

    int stamp(Handle handle, Stamp& stamp) override
    {
        struct stat info {};
        if (::fstat(handle, &info) != 0)
            return codeFromErrno(errno);
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.size = static_cast<std::uint64_t>(info.st_size);
        stamp.modifiedSeconds = info.st_mtim.tv_sec;
        stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
        return 0;
    }

    int flush(Handle handle) override { return ::fsync(handle) == 0 ? 0 : codeFromErrno(errno); }

    int flushStorage(const std::string& folder) override
    {
        const std::string name = hostPath(folder);
        const int fd = ::open(name.empty() ? "." : name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return codeFromErrno(errno);
        // syncfs reports write-back errors of the whole file system since
        // Linux 5.8, and costs one call for all the files written.
        const int code = ::syncfs(fd) == 0 ? 0 : codeFromErrno(errno);
        ::close(fd);
        return code;
    }

    int close(Handle handle) override
    {
        // Linux releases the descriptor even when close fails, so it is never retried.
        if (::close(handle) == 0 || errno == EINTR)
            return 0;
        return codeFromErrno(errno);
    }

    bool fileExists(const std::string& path) override
    {
        struct stat info {};
        return ::stat(hostPath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    }

    bool removeFile(const std::string& path) override { return ::unlink(hostPath(path).c_str()) == 0; }

    int replaceFile(const std::string& from, const std::string& to) override
    {
        return ::rename(hostPath(from).c_str(), hostPath(to).c_str()) == 0 ? 0 : codeFromErrno(errno);
    }
};

}  // namespace

FileSystem& systemFileSystem()
{
    static PosixFileSystem fileSystem;
    return fileSystem;
}

}  // namespace corvinel
