// The parts of the test support that need POSIX: child processes, powers
// over files, and locks as another program takes them.
#include "TestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvinel::test {

bool makeHostSymbolicLink(const std::string& target, const std::string& link)
{
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

int runInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays 255 when `body` throws, so a body that returns 255 itself looks the same.
        int result = 255;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    // A child ended by a signal has no exit code and gives -1, as does a failed fork or wait.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool dropFileAccessPowers()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_header_struct header {};
    // Version 3 of the interface spreads the capabilities over two 32-bit words, so the kernel
    // fills both elements.
    __user_cap_data_struct data[2] {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int power : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[power / 32].effective &= ~(1u << (power % 32));
        // Cleared here too, since an effective power must also be permitted, and so that it cannot
        // be raised again. CAP_DAC_OVERRIDE is 1, for example: word 0, bit 1.
        data[power / 32].permitted &= ~(1u << (power % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

LockHoldingChild::LockHoldingChild(const std::string& path, bool exclusive)
    : LockHoldingChild(exclusive ? Hold::WritingFile : Hold::ReadingFile, path)
{
}

std::unique_ptr<LockHoldingChild> LockHoldingChild::holdingFolder(const std::string& folder)
{
    return std::unique_ptr<LockHoldingChild>(new LockHoldingChild(Hold::Folder, folder));
}

namespace {

// In the child: takes what it is to hold; false when it could not.
bool take(bool exclusive, const std::string& path, bool folder)
{
    // The handle is neither closed nor unlocked: the folder stays held until the child exits.
    if (folder) {
        FileSystem::Handle handle;
        return systemFileSystem().lockFolder(path, handle) == 0;
    }
    // A write lock needs a descriptor open for writing, a read lock one open for reading.
    const int fd = ::open(path.c_str(), exclusive ? O_RDWR : O_RDONLY);
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    // With start and length left at 0 the lock covers the whole file, however far it grows.
    lock.l_whence = SEEK_SET;
    // F_SETLK fails at once instead of waiting. The descriptor stays open on purpose, as closing
    // it would drop the lock.
    return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
}

}  // namespace

// Two pipes join parent and child: the child sends 'y' or 'n' over `ready` once it has tried to
// take the hold, then blocks on `release` until the parent's end closes.
LockHoldingChild::LockHoldingChild(Hold hold, const std::string& path)
{
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const char answer = take(hold == Hold::WritingFile, path, hold == Hold::Folder) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_process = pid;
    m_release = release[1];
    char answer = 'n';
    // Waits for the child's answer, so the hold is in place when the constructor returns. A child
    // that dies first closes the pipe, the read gives 0, and holding() is false.
    m_holding = pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
}

LockHoldingChild::~LockHoldingChild()
{
    // Closing comes before waiting: the child's read ends only then, and waiting first would block
    // forever.
    if (m_release >= 0)
        ::close(static_cast<int>(m_release));
    if (m_process > 0)
        ::waitpid(static_cast<pid_t>(m_process), nullptr, 0);
}

bool appendRespectingSharing(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This lock belongs to the open file, not the process, so it also conflicts with locks the
    // calling process holds through another descriptor, and closing `fd` leaves those in place.
    const bool appended = ::fcntl(fd, F_OFD_SETLK, &lock) == 0 &&
                          ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return appended;
}

}  // namespace corvinel::test
