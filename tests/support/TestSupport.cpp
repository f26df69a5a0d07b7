#include "TestSupport.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/capability.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvinel::test {

TempFolder::TempFolder()
{
    std::string pattern = testing::TempDir() + "corvinel-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    ::chmod(pattern.c_str(), 0777);
    m_path = pattern + "/";
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Give back rights a test took away, so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        ::chmod(it->path().c_str(), 0777);
    std::filesystem::remove_all(m_path, ignored);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void appendFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot append to " + path);
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int ioErrorCodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const IoError& error) {
        return error.code();
    }
    return 0;
}

int runInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int result = 255;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool dropFileAccessPowers()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_header_struct header {};
    __user_cap_data_struct data[2] {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int power : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[power / 32].effective &= ~(1u << (power % 32));
        data[power / 32].permitted &= ~(1u << (power % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

LockHoldingChild::LockHoldingChild(const std::string& path, bool exclusive)
    : LockHoldingChild([path, exclusive] {
          const int fd = ::open(path.c_str(), exclusive ? O_RDWR : O_RDONLY);
          struct flock lock {};
          lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
          lock.l_whence = SEEK_SET;
          return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
      })
{
}

std::unique_ptr<LockHoldingChild> LockHoldingChild::holdingFolder(const std::string& folder)
{
    return std::unique_ptr<LockHoldingChild>(new LockHoldingChild([folder] {
        FileSystem::Handle handle;
        return systemFileSystem().lockFolder(folder, handle) == 0;
    }));
}

LockHoldingChild::LockHoldingChild(const std::function<bool()>& take)
{
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const char answer = take() ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char answer = 'n';
    m_holding = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
}

LockHoldingChild::~LockHoldingChild()
{
    if (m_release >= 0)
        ::close(m_release);
    if (m_pid > 0)
        ::waitpid(m_pid, nullptr, 0);
}

}  // namespace corvinel::test
