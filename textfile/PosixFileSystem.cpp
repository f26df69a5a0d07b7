// The host layer on POSIX systems (Linux). Sharing is made with open file
// description locks: readers take a shared lock and writers an exclusive one,
// both without waiting, so that a file another program holds for writing (or
// that we hold while another program reads it) is refused with
// kSharingViolation, as share modes would on Windows. A Windows build gives
// its own implementation of FileSystem with share modes instead.
#include "textfile/PosixFileSystem.h"
#include "textfile/BackgroundFlushes.h"
#include "textfile/IoError.h"
#include "textfile/WineDrive.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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
    case EEXIST: return io_code::kFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return io_code::kDiskFull;
    default: return io_code::kHostErrorBase + error;
    }
}

// The descriptor a handle of the seam stands for: descriptors are ints.
int descriptorOf(FileSystem::Handle handle)
{
    return static_cast<int>(handle);
}

FileSystem::FileIdentity identityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Linux releases the descriptor even when close fails, so it is never retried.
int closeDescriptor(int fd)
{
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return codeFromErrno(errno);
}

bool isFolder(const std::string& hostName)
{
    struct stat info {};
    return ::stat(hostName.empty() ? "." : hostName.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An open that found no file: kFileNotFound when its folder is there,
// kInvalidFilename when not.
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

// A plain file that no other name shares: the only kind WriteReplace writes
// into in place.
bool isPlainUnsharedFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_nlink <= 1;
}

// A name that WriteReplace takes away and makes anew: a symbolic link (never
// followed) or a plain file that shares its contents with another name.
bool isNameToReplace(const struct stat& info)
{
    return S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink > 1);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens `name` for writing as WriteReplace asks: a new file where none is,
// the existing plain file when it is one with no other name, and a new file in
// place of a link (removed, never followed). A folder, pipe, socket or device
// is refused as it is. Gives the descriptor and whether the file was made
// here; -1 with errno on failure.
int openForReplacing(const std::string& name, bool& created)
{
    const int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    // Another program may remove or make the name between our looks; a few
    // turns settle it, after which the last error stands.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Most files written are new: one made by O_EXCL is empty and plain.
        // O_EXCL never follows a symbolic link, not even a dangling one.
        int fd = openRetrying(name, createFlags);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;

        struct stat found {};
        if (::lstat(name.c_str(), &found) != 0) {
            if (errno == ENOENT)
                continue;
            return -1;
        }
        if (isNameToReplace(found)) {
            if (::unlink(name.c_str()) != 0 && errno != ENOENT)
                return -1;
            continue;
        }
        if (!S_ISREG(found.st_mode)) {
            errno = S_ISDIR(found.st_mode) ? EISDIR : EACCES;
            return -1;
        }
        // O_NONBLOCK: should the name have become a pipe since the look, the
        // open does not wait for a reader; the look below then refuses it.
        fd = openRetrying(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENXIO)
                continue;
            return -1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        if (sameFile(found, opened) && isPlainUnsharedFile(opened)) {
            ::fcntl(fd, F_SETFL, 0);
            created = false;
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;  // the name kept changing under us: held by another program
    return -1;
}

// Whether a flush of the whole file system (syncfs) is known to put what was
// written there on stable storage: on the local file systems whose syncfs
// writes out every file and commits their journal (ext4, XFS, btrfs), and on a
// tmpfs, which has no storage to reach. Elsewhere it is not: FUSE passes
// syncfs on to no file system beneath it (gocryptfs, encfs, bindfs, sshfs,
// mergerfs), and a network file system or one not named here is not known to
// honour it. There each file is flushed on its own, which every file system
// honours.
bool wholeFlushReachesStorage(int folderFd)
{
    struct statfs info {};
    if (::fstatfs(folderFd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC: return true;
    default: return false;
    }
}

// Flushes one file system on a thread of its own until stopped, in one of two
// ways.
//
// Where a flush of the whole file system reaches the storage, it flushes the
// whole again and again: the kernel then writes finished files out while the
// program is still writing later ones, and the final flush only waits for the
// last few. A flush follows the previous one as soon as a few megabytes more
// have been written (nudge()), and at the latest after a short pause: large
// files are then written out as fast as they come, while the creation of many
// small ones is not slowed by a flush every few milliseconds (each flush also
// writes out the file system's own tables, which every new file changes;
// flushing back to back made such splits several times slower).
//
// Elsewhere it flushes each file written there once the program has closed
// it (take()), and then closes it. Several files are flushed at once, so
// that the file system beneath may commit them together: on bindfs over ext4
// each flush of a file commits the ext4 journal.
class BackgroundFlusher {
public:
    static constexpr std::chrono::milliseconds kLongestPause{15};
    static constexpr std::uint64_t kBytesPerNudge = 4u << 20;
    // Files taken over and not yet flushed, at most: each holds a descriptor.
    static constexpr std::size_t kMostWaiting = 64;
    // Files flushed at once, each on a thread of its own.
    static constexpr int kFlushesAtOnce = 8;

    // Takes over `folderFd`, an open descriptor of a folder on that file system.
    explicit BackgroundFlusher(int folderFd)
        : m_folderFd(folderFd), m_eachFile(!wholeFlushReachesStorage(folderFd)), m_device(deviceOf(folderFd))
    {
        try {
            for (int started = 0; started < (m_eachFile ? kFlushesAtOnce : 1); ++started)
                m_threads.emplace_back([this] { run(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    // One never stopped (its host layer went away first) stops here.
    ~BackgroundFlusher() { stop(); }
    BackgroundFlusher(const BackgroundFlusher&) = delete;
    BackgroundFlusher& operator=(const BackgroundFlusher&) = delete;

    // Whether it flushes each file on its own, taken over by take().
    bool flushesEachFile() const { return m_eachFile; }
    // Whether the file that `info` describes lies on the file system it flushes.
    bool holds(const struct stat& info) const { return info.st_dev == m_device; }

    // Asks for the next flush of the whole now rather than after the pause.
    void nudge()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_nudged = true;
        }
        m_wake.notify_one();
    }

    // Takes over `fd`, a file written on its file system: it is flushed and
    // closed in turn. Waits while kMostWaiting files wait already.
    void take(int fd)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_roomLeft.wait(lock, [this] { return m_waiting.size() < kMostWaiting; });
        m_waiting.push_back(fd);
        lock.unlock();
        m_wake.notify_one();
    }

    // Ends the threads after their current flushes (each file taken over is
    // flushed and closed first) and gives the first failure any of its
    // flushes met. Errors of a file system's write-back are told once to each
    // descriptor that flushes it, so what this thread was told is told again
    // here, not lost. Stopping it again gives the same.
    int stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (!m_threads.empty()) {
            for (std::thread& thread : m_threads)
                thread.join();
            m_threads.clear();
            ::close(m_folderFd);
        }
        // The caller's host error is the one this thread met.
        errno = m_firstHostError;
        return m_firstFailure;
    }

private:
    static dev_t deviceOf(int fd)
    {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? info.st_dev : 0;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_eachFile)
                m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            else
                m_wake.wait_for(lock, kLongestPause, [this] { return m_stopping || m_nudged; });
            int fd = -1;
            if (m_eachFile && !m_waiting.empty()) {
                fd = m_waiting.front();
                m_waiting.pop_front();
                m_roomLeft.notify_one();
            } else if (m_stopping) {
                return;
            }
            m_nudged = false;
            lock.unlock();
            int code;
            if (fd >= 0) {
                code = ::fsync(fd) == 0 ? 0 : codeFromErrno(errno);
                if (const int closed = closeDescriptor(fd); code == 0)
                    code = closed;
            } else {
                code = ::syncfs(m_folderFd) == 0 ? 0 : codeFromErrno(errno);
            }
            const int hostError = errno;
            lock.lock();
            if (m_firstFailure == 0) {
                m_firstFailure = code;
                m_firstHostError = code != 0 ? hostError : 0;
            }
        }
    }

    int m_folderFd;
    bool m_eachFile;
    dev_t m_device;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_roomLeft;
    std::deque<int> m_waiting;
    bool m_stopping = false;
    bool m_nudged = false;
    int m_firstFailure = 0;
    int m_firstHostError = 0;  // errno behind m_firstFailure
    std::vector<std::thread> m_threads;  // last: they start once everything above is set
};

// Keeps the host's error number of one call of the seam for lastHostError():
// errno is cleared as the call begins and taken as it ends, which after a
// failure is the number behind it (0 for a refusal of the layer's own).
class HostErrorNote {
public:
    explicit HostErrorNote(int& kept) : m_kept(kept) { errno = 0; }
    ~HostErrorNote() { m_kept = errno; }
    HostErrorNote(const HostErrorNote&) = delete;
    HostErrorNote& operator=(const HostErrorNote&) = delete;

private:
    int& m_kept;
};

int openFolder(const std::string& hostFolder)
{
    return openRetrying(hostFolder.empty() ? "." : hostFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

class PosixFileSystem final : public FileSystem {
public:
    explicit PosixFileSystem(std::function<std::string()> homeFolder) : m_homeFolder(std::move(homeFolder)) {}

    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        const HostErrorNote note(m_lastHostError);
        std::string name;
        if (!hostPath(path, name))
            return io_code::kInvalidFilename;
        bool created = false;
        int fd;
        if (mode == OpenMode::WriteReplace) {
            fd = openForReplacing(name, created);
        } else {
            // Only plain files are opened here. The look before the open spares
            // a pipe or device the open itself; O_NONBLOCK keeps one that
            // appears between the two from holding the open up.
            struct stat before {};
            if (::stat(name.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
                return io_code::kAccessDenied;
            int flags = O_CLOEXEC | O_NONBLOCK;
            switch (mode) {
            case OpenMode::ReadShared: flags |= O_RDONLY; break;
            case OpenMode::WriteKeep: flags |= O_WRONLY | O_CREAT; break;
            default: flags |= O_RDWR | O_CREAT; break;
            }
            fd = openRetrying(name, flags);
        }
        if (fd < 0)
            return errno == ENOENT ? missingFileCode(name) : codeFromErrno(errno);

        int code = 0;
        struct stat info {};  // all 0, an empty file, for one made here
        if (!created && ::fstat(fd, &info) != 0)
            code = codeFromErrno(errno);
        else if (!created && !S_ISREG(info.st_mode))
            code = io_code::kAccessDenied;
        else if (mode != OpenMode::WriteReplace && ::fcntl(fd, F_SETFL, 0) != 0)
            code = codeFromErrno(errno);
        else if (mode == OpenMode::ReadShared)
            code = lockWholeFile(fd, F_RDLCK);
        else if (mode != OpenMode::RecordKeep)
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
        const HostErrorNote note(m_lastHostError);
        ssize_t got;
        do {
            got = ::read(descriptorOf(handle), buffer, capacity);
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
        const HostErrorNote note(m_lastHostError);
        while (size > 0) {
            const ssize_t put = ::write(descriptorOf(handle), data, size);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return codeFromErrno(errno);
            }
            if (put == 0)
                return io_code::kDiskFull;
            data += put;
            size -= static_cast<std::size_t>(put);
            noteWritten(static_cast<std::uint64_t>(put));
        }
        return 0;
    }

    int truncate(Handle handle, std::uint64_t size) override
    {
        const HostErrorNote note(m_lastHostError);
        return ::ftruncate(descriptorOf(handle), static_cast<off_t>(size)) == 0 ? 0 : codeFromErrno(errno);
    }

    int stamp(Handle handle, Stamp& stamp) override
    {
        const HostErrorNote note(m_lastHostError);
        struct stat info {};
        if (::fstat(descriptorOf(handle), &info) != 0)
            return codeFromErrno(errno);
        stamp.file = identityOf(info);
        stamp.size = static_cast<std::uint64_t>(info.st_size);
        stamp.modifiedSeconds = info.st_mtim.tv_sec;
        stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
        return 0;
    }

    int flush(Handle handle) override
    {
        const HostErrorNote note(m_lastHostError);
        return ::fsync(descriptorOf(handle)) == 0 ? 0 : codeFromErrno(errno);
    }

    int flushStorage(const std::string& folder) override
    {
        const HostErrorNote note(m_lastHostError);
        int fd;
        if (const int code = openFolderOf(folder, fd))
            return code;
        // syncfs reports write-back errors of the whole file system since
        // Linux 5.8, and costs one call for all the files written. Where it
        // is not known to reach the storage, the files written were flushed
        // one by one by the background flush (its stop waits for them), and
        // the folder is flushed here, so that their names are kept too. A
        // file system that cannot flush a folder (EINVAL) keeps its names by
        // other means.
        int code = ::syncfs(fd) == 0 ? 0 : codeFromErrno(errno);
        if (code == 0 && !wholeFlushReachesStorage(fd) && ::fsync(fd) != 0 && errno != EINVAL)
            code = codeFromErrno(errno);
        ::close(fd);
        return code;
    }

    int startStorageFlush(const std::string& folder, Handle& flusher) override
    {
        const HostErrorNote note(m_lastHostError);
        int fd;
        if (const int code = openFolderOf(folder, fd))
            return code;
        auto started = std::make_unique<BackgroundFlusher>(fd);
        const bool eachFile = started->flushesEachFile();
        flusher = m_flushes.add(folder, std::move(started));
        if (eachFile)
            m_eachFileFlushers.insert(flusher);
        return 0;
    }

    int stopStorageFlush(Handle flusher) override
    {
        const HostErrorNote note(m_lastHostError);
        m_eachFileFlushers.erase(flusher);
        return m_flushes.stop(flusher);
    }

    int close(Handle file) override
    {
        const HostErrorNote note(m_lastHostError);
        const int fd = descriptorOf(file);
        if (!m_eachFileFlushers.empty() && handOverToFlusher(fd))
            return 0;
        return closeDescriptor(fd);
    }

    bool fileExists(const std::string& path) override
    {
        std::string name;
        struct stat info {};
        return hostPath(path, name) && ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    }

    int fileIdentity(const std::string& path, FileIdentity& identity) override
    {
        const HostErrorNote note(m_lastHostError);
        std::string name;
        if (!hostPath(path, name))
            return io_code::kInvalidFilename;
        struct stat info {};
        if (::stat(name.c_str(), &info) != 0)
            return errno == ENOENT ? missingFileCode(name) : codeFromErrno(errno);
        identity = identityOf(info);
        return 0;
    }

    int fileBirth(const std::string& path, std::uint64_t& birth) override
    {
        const HostErrorNote note(m_lastHostError);
        std::string name;
        if (!hostPath(path, name))
            return io_code::kInvalidFilename;
        struct statx info {};
        if (::statx(AT_FDCWD, name.empty() ? "." : name.c_str(), 0, STATX_BTIME, &info) != 0)
            return errno == ENOENT ? missingFileCode(name) : codeFromErrno(errno);
        birth = 0;
        if ((info.stx_mask & STATX_BTIME) != 0) {
            birth = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
            return 0;
        }
        // A file system that keeps no birth time may still number the
        // generations of an inode (ext2, ext3, NFS exports); one that keeps
        // neither leaves 0.
        const int fd = ::open(name.empty() ? "." : name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            int generation = 0;
            if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
                birth = static_cast<std::uint32_t>(generation);
            ::close(fd);
        }
        return 0;
    }

    int listFolder(const std::string& folder, const FolderEntryCall& eachName) override
    {
        const HostErrorNote note(m_lastHostError);
        int fd;
        if (const int code = openFolderOf(folder, fd))
            return code;
        // Closed however the listing ends, also when `eachName` throws.
        const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(fd), &::closedir);
        if (!entries) {
            const int code = codeFromErrno(errno);
            ::close(fd);
            return code;
        }
        std::string name;
        for (;;) {
            errno = 0;
            const struct dirent* entry = ::readdir(entries.get());
            if (!entry)
                return errno == 0 ? 0 : codeFromErrno(errno);
            name = entry->d_name;
            if (name != "." && name != "..")
                eachName(name);
        }
    }

    bool removeFile(const std::string& path) override
    {
        std::string name;
        return hostPath(path, name) && ::unlink(name.c_str()) == 0;
    }

    int replaceFile(const std::string& from, const std::string& to) override
    {
        const HostErrorNote note(m_lastHostError);
        std::string fromName;
        std::string toName;
        if (!hostPath(from, fromName) || !hostPath(to, toName))
            return io_code::kInvalidFilename;
        // The new file takes over what the old one allowed and to whom. Its
        // owner can be given only by a program with the power to do so, and
        // then it is; otherwise the file stays the saver's own.
        struct stat old {};
        if (::lstat(toName.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
            (void)!::chown(fromName.c_str(), old.st_uid, old.st_gid);
            if (::chmod(fromName.c_str(), old.st_mode & 07777) != 0)
                return codeFromErrno(errno);
        }
        return ::rename(fromName.c_str(), toName.c_str()) == 0 ? 0 : codeFromErrno(errno);
    }

    // rename() moves the directory entry itself, a symbolic link as the
    // link. A file system that cannot refuse a taken name in the same call
    // (RENAME_NOREPLACE: older FUSE, network file systems) is asked first.
    int moveName(const std::string& from, const std::string& to) override
    {
        const HostErrorNote note(m_lastHostError);
        std::string fromName;
        std::string toName;
        if (!hostPath(from, fromName) || !hostPath(to, toName))
            return io_code::kInvalidFilename;
        if (::renameat2(AT_FDCWD, fromName.c_str(), AT_FDCWD, toName.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return codeFromErrno(errno);
        struct stat taken {};
        if (::lstat(toName.c_str(), &taken) == 0)
            return io_code::kFileExists;
        return ::rename(fromName.c_str(), toName.c_str()) == 0 ? 0 : codeFromErrno(errno);
    }

    // A name that begins with a dot is hidden by itself.
    int makeHiddenFolder(const std::string& folder) override
    {
        const HostErrorNote note(m_lastHostError);
        std::string name;
        if (!hostPath(folder, name))
            return io_code::kInvalidFilename;
        if (::mkdir(name.c_str(), 0777) == 0)
            return 0;
        if (errno == ENOENT)
            return io_code::kInvalidFilename;
        if (errno == EEXIST && isFolder(name))
            return 0;
        return codeFromErrno(errno);
    }

    int removeFolder(const std::string& folder) override
    {
        const HostErrorNote note(m_lastHostError);
        std::string name;
        if (!hostPath(folder, name))
            return io_code::kInvalidFilename;
        if (::rmdir(name.c_str()) == 0)
            return 0;
        return errno == ENOENT ? missingFileCode(name) : codeFromErrno(errno);
    }

    std::string finalName(const std::string& path) override
    {
        std::string name;
        if (!hostPath(path, name))
            return path;
        // A loop of links ends where the host would refuse it too.
        for (int depth = 0; depth < 40; ++depth) {
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size())
                break;
            target.resize(static_cast<std::size_t>(length));
            name = target.front() == '/' ? target : folderOf(name) + target;
        }
        // The name is given back as a formed name; one that a link made look
        // like a drive letter keeps naming the file here.
        return formedNameOf(name);
    }

    int lockFolder(const std::string& folder, Handle& lock) override
    {
        const HostErrorNote note(m_lastHostError);
        int fd;
        if (const int code = openFolderOf(folder, fd))
            return code;
        // flock on the folder itself: other copies of the program ask for the
        // same lock, and nothing needs to be created in the folder for it.
        int result;
        do {
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result != 0 && errno != ENOLCK && errno != EINVAL && errno != EBADF) {
            const int code = errno == EWOULDBLOCK ? io_code::kSharingViolation : codeFromErrno(errno);
            ::close(fd);
            return code;
        }
        lock = fd;
        return 0;
    }

    void unlockFolder(Handle lock) override { closeDescriptor(descriptorOf(lock)); }

    int lastHostError() const override { return m_lastHostError; }

private:
    // Opens the folder of a formed name for the calls that act on the folder
    // itself. A missing folder gives kFileNotFound or
    // kInvalidFilename, as an open of a file in it would.
    int openFolderOf(const std::string& folder, int& fd)
    {
        std::string name;
        if (!hostPath(folder, name))
            return io_code::kInvalidFilename;
        fd = openFolder(name);
        if (fd < 0)
            return errno == ENOENT ? missingFileCode(name) : codeFromErrno(errno);
        return 0;
    }

    // Turns a formed name into the host path it names (see WineDrive.h).
    // False when it names no file.
    bool hostPath(const std::string& path, std::string& host)
    {
        // The home folder is looked up only for a name that needs it.
        std::optional<std::string> found = hostPathOf(path, startsWithDriveLetter(path) ? homeFolder() : std::string());
        if (!found)
            return false;
        host = std::move(*found);
        return true;
    }

    // Gives a file opened for writing to the background flush that flushes
    // each file of its file system, which flushes and closes it; true when
    // one took it. Other files are closed by the caller.
    bool handOverToFlusher(int fd)
    {
        const int flags = ::fcntl(fd, F_GETFL);
        struct stat info {};
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        bool taken = false;
        m_flushes.forEach([&](const std::string&, BackgroundFlusher& flusher) {
            if (!taken && flusher.flushesEachFile() && flusher.holds(info)) {
                flusher.take(fd);
                taken = true;
            }
        });
        return taken;
    }

    // Nudges the background flushers each time another few megabytes have
    // been written through this layer.
    void noteWritten(std::uint64_t bytes)
    {
        if (!m_flushes.anyRunning())
            return;
        const std::uint64_t before = m_bytesWritten.fetch_add(bytes, std::memory_order_relaxed);
        if (before / BackgroundFlusher::kBytesPerNudge == (before + bytes) / BackgroundFlusher::kBytesPerNudge)
            return;
        m_flushes.forEach([](const std::string&, BackgroundFlusher& flusher) { flusher.nudge(); });
    }

    // The home folder, looked up once, when the first drive-letter name needs it.
    const std::string& homeFolder()
    {
        std::call_once(m_homeLookedUp, [this] { m_home = m_homeFolder(); });
        return m_home;
    }

    int m_lastHostError = 0;
    std::function<std::string()> m_homeFolder;
    std::once_flag m_homeLookedUp;
    std::string m_home;

    BackgroundFlushes<BackgroundFlusher> m_flushes;
    // The running flushes that flush each file on its own: a close looks for
    // one only while there is any.
    std::set<Handle> m_eachFileFlushers;
    std::atomic<std::uint64_t> m_bytesWritten{0};
};

}  // namespace

FileSystem& systemFileSystem()
{
    static PosixFileSystem fileSystem(homeFolderOfUser);
    return fileSystem;
}

std::unique_ptr<FileSystem> makePosixFileSystem(std::function<std::string()> homeFolder)
{
    return std::make_unique<PosixFileSystem>(std::move(homeFolder));
}

}  // namespace corvinel
