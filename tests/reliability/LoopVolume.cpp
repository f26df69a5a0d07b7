#include "LoopVolume.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/btrfs.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvinel::test {

namespace {

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string describe(const std::vector<std::string>& arguments, int status, const std::string& output)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += argument + " ";
    return text + "ended with " + std::to_string(status) + ": " + output;
}

void runOrThrow(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    std::string said;
    const int status = runProgram(arguments, said);
    if (status != 0)
        throw std::runtime_error(describe(arguments, status, said));
    if (output)
        *output = said;
}

std::string attachLoopDevice(const std::string& image)
{
    std::string device;
    runOrThrow({"losetup", "-f", "--show", image}, &device);
    while (!device.empty() && (device.back() == '\n' || device.back() == ' '))
        device.pop_back();
    return device;
}

void detachLoopDevice(const std::string& device)
{
    std::string ignored;
    runProgram({"losetup", "-d", device}, ignored);
}

const char* mountOptions(const VolumeKind& kind)
{
    // A copy shares its file system's identity with the original, still
    // mounted; XFS must be told to let both be mounted at once.
    return std::strcmp(kind.fileSystem, "xfs") == 0 ? "nouuid" : "";
}

void mountDevice(const VolumeKind& kind, const std::string& device, const std::string& folder)
{
    if (::mount(device.c_str(), folder.c_str(), kind.fileSystem, 0, mountOptions(kind)) != 0)
        throw std::runtime_error("cannot mount " + device + " (" + kind.fileSystem + ") at " + folder + ": " +
                                 std::strerror(errno));
}

void unmountFolder(const std::string& folder)
{
    // A child killed a moment ago may still hold a file there while the
    // kernel takes it down.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::umount2(folder.c_str(), 0) == 0 || errno == EINVAL || errno == ENOENT)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::umount2(folder.c_str(), MNT_DETACH);
}

// Reads what the image file holds, its holes left out: most of an image
// made on a tmpfs is holes.
DeviceImage readImage(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        throw std::runtime_error("cannot read the image " + path);
    DeviceImage image;
    image.size = static_cast<std::uint64_t>(status.st_size);
    bool read = true;
    for (off_t start = 0; read;) {
        const off_t dataStart = ::lseek(fd, start, SEEK_DATA);
        if (dataStart < 0)
            break;  // ENXIO: no data after `start`
        const off_t dataEnd = ::lseek(fd, dataStart, SEEK_HOLE);
        std::string bytes(static_cast<std::size_t>(dataEnd - dataStart), '\0');
        read = dataEnd > dataStart &&
               ::pread(fd, bytes.data(), bytes.size(), dataStart) == static_cast<ssize_t>(bytes.size());
        image.extents.emplace_back(static_cast<std::uint64_t>(dataStart), std::move(bytes));
        start = dataEnd;
    }
    ::close(fd);
    if (!read)
        throw std::runtime_error("cannot read the image " + path);
    return image;
}

void writeImage(const std::string& path, const DeviceImage& image)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    bool written = ::ftruncate(fd, static_cast<off_t>(image.size)) == 0;
    for (const auto& [offset, bytes] : image.extents)
        written = written && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                                 static_cast<ssize_t>(bytes.size());
    if (::close(fd) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments, std::string& output)
{
    output.clear();
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

const std::vector<VolumeKind>& volumeKinds()
{
    // Each a little larger than its tools' least size; on a tmpfs only what
    // is written takes room.
    static const std::vector<VolumeKind> kinds = {
        {"ext4", "ext4", 32u << 20},
        {"xfs", "xfs", 64u << 20},
        {"btrfs", "btrfs", 120u << 20},
        // A FUSE file system over ext4, whose flush of the whole (syncfs)
        // does not reach the ext4 beneath.
        {"bindfs", "ext4", 32u << 20, true},
    };
    return kinds;
}

std::string VolumeKind::missingReason() const
{
    if (::geteuid() != 0)
        return "making file systems on loop devices needs root";
    if (::access("/dev/loop-control", F_OK) != 0)
        return "no loop devices here (/dev/loop-control is missing)";
    const std::string kindName = fileSystem;
    const std::vector<std::string> tools = kindName == "ext4" ? std::vector<std::string>{"mkfs.ext4", "fsck.ext4"}
                                           : kindName == "xfs" ? std::vector<std::string>{"mkfs.xfs", "xfs_repair"}
                                                               : std::vector<std::string>{"mkfs.btrfs", "btrfs"};
    for (const std::string& tool : tools)
        if (!onPath(tool))
            return tool + " is not installed (tools/setup installs it)";
    if (!onPath("losetup"))
        return "losetup is not installed";
    return throughBindfs ? bindfsMissingReason() : std::string();
}

std::string bindfsMissingReason()
{
    if (::geteuid() != 0)
        return "a bindfs mount for every user needs root";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "no FUSE here (/dev/fuse is missing)";
    if (!onPath("bindfs"))
        return "bindfs is not installed (tools/setup installs it)";
    return {};
}

BindfsMount::BindfsMount(const std::string& folder, const std::string& mountFolder) : m_mountFolder(mountFolder)
{
    // The daemon stays in the background until the mount is taken down.
    runOrThrow({"bindfs", folder, mountFolder});
}

BindfsMount::~BindfsMount()
{
    // The bindfs daemon ends once its mount is gone.
    unmountFolder(m_mountFolder);
}

LoopVolume::LoopVolume(const VolumeKind& kind, const std::string& scratchFolder, const std::string& name)
    : m_kind(kind), m_image(scratchFolder + name + ".img"), m_root(scratchFolder + name + "/"),
      m_underRoot(scratchFolder + name + ".under/")
{
    try {
        {
            std::ofstream image(m_image, std::ios::binary | std::ios::trunc);
        }
        if (::truncate(m_image.c_str(), static_cast<off_t>(kind.imageBytes)) != 0 ||
            (::mkdir(m_root.c_str(), 0755) != 0 && errno != EEXIST) ||
            (kind.throughBindfs && ::mkdir(m_underRoot.c_str(), 0755) != 0 && errno != EEXIST))
            throw std::runtime_error("cannot make " + m_image + " and " + m_root);
        const std::string kindName = kind.fileSystem;
        if (kindName == "ext4")
            // 4 KiB blocks as on a disk of any size (a small image would get 1 KiB).
            runOrThrow({"mkfs.ext4", "-q", "-F", "-b", "4096", m_image});
        else if (kindName == "xfs")
            // mkfs.xfs refuses less than 300 MB unless told that it makes a
            // file system for testing, the way xfstests does.
            runOrThrow({"env", "TEST_DIR=1", "TEST_DEV=1", "QA_CHECK_FS=1", "mkfs.xfs", "-q", "-f", m_image});
        else
            runOrThrow({"mkfs.btrfs", "-q", "-f", m_image});
        m_device = attachLoopDevice(m_image);
        mountDevice(kind, m_device, deviceRoot());
        m_mounted = true;
        if (kind.throughBindfs)
            m_bindfs = std::make_unique<BindfsMount>(m_underRoot, m_root);
    } catch (...) {
        takeDown();
        throw;
    }
}

LoopVolume::~LoopVolume()
{
    takeDown();
}

void LoopVolume::takeDown()
{
    m_bindfs.reset();
    if (m_mounted)
        unmountFolder(deviceRoot());
    m_mounted = false;
    if (!m_device.empty())
        detachLoopDevice(m_device);
    m_device.clear();
    ::rmdir(m_root.c_str());
    if (m_kind.throughBindfs)
        ::rmdir(m_underRoot.c_str());
    ::unlink(m_image.c_str());
}

void LoopVolume::flushAll() const
{
    // On the file system itself: a syncfs through bindfs does not reach it.
    const int fd = ::open(deviceRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!flushed)
        throw std::runtime_error("cannot flush " + deviceRoot());
}

void LoopVolume::commitJournal() const
{
    if (std::strcmp(m_kind.fileSystem, "btrfs") == 0) {
        // An fsync on btrfs writes that file's own log alone; the commit that
        // its timer makes every 30 seconds is asked for directly. Without the
        // option flushoncommit it writes no buffered file data.
        const int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        __u64 transaction = 0;
        const bool committed = fd >= 0 && ::ioctl(fd, BTRFS_IOC_START_SYNC, &transaction) == 0 &&
                               ::ioctl(fd, BTRFS_IOC_WAIT_SYNC, &transaction) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!committed)
            throw std::runtime_error("cannot commit the btrfs transaction of " + m_root);
        return;
    }
    const std::string own = deviceRoot() + "journal-commit";
    const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const bool committed = fd >= 0 && ::write(fd, "c", 1) == 1 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!committed)
        throw std::runtime_error("cannot fsync " + own);
}

std::vector<std::uint64_t> LoopVolume::ioCounts() const
{
    const std::string statFile = "/sys/block/" + m_device.substr(m_device.rfind('/') + 1) + "/stat";
    std::ifstream in(statFile);
    std::vector<std::uint64_t> fields;
    for (std::uint64_t field; in >> field;)
        fields.push_back(field);
    if (fields.size() < 11)
        throw std::runtime_error("cannot read " + statFile);
    // Finished writes and their sectors, requests under way, finished
    // discards and flushes (where the kernel counts them).
    std::vector<std::uint64_t> counts = {fields[4], fields[6], fields[8]};
    for (const std::size_t index : {std::size_t{11}, std::size_t{15}})
        counts.push_back(index < fields.size() ? fields[index] : 0);
    return counts;
}

std::size_t DeviceImage::hash() const
{
    std::size_t value = std::hash<std::uint64_t>{}(size);
    for (const auto& [offset, bytes] : extents)
        value = (value * 31 + std::hash<std::uint64_t>{}(offset)) * 31 + std::hash<std::string>{}(bytes);
    return value;
}

std::vector<DeviceImage> imagesAtOneInstant(const std::vector<const LoopVolume*>& volumes)
{
    const auto countsOfAll = [&] {
        std::vector<std::uint64_t> all;
        for (const LoopVolume* volume : volumes) {
            const std::vector<std::uint64_t> counts = volume->ioCounts();
            all.insert(all.end(), counts.begin(), counts.end());
        }
        return all;
    };
    const auto nothingUnderWay = [&](const std::vector<std::uint64_t>& all) {
        for (std::size_t index = 2; index < all.size(); index += 5)
            if (all[index] != 0)
                return false;
        return true;
    };
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const std::vector<std::uint64_t> before = countsOfAll();
        if (!nothingUnderWay(before)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::vector<DeviceImage> images;
        for (const LoopVolume* volume : volumes)
            images.push_back(readImage(volume->image()));
        if (countsOfAll() == before)
            return images;
    }
    throw std::runtime_error("the devices never stood still long enough to be copied");
}

RestoredCopy::RestoredCopy(const VolumeKind& kind, const DeviceImage& image, const std::string& path,
                           const std::string& scratchMount)
    : m_kind(kind), m_path(path)
{
    try {
        writeImage(m_path, image);
        const std::string kindName = kind.fileSystem;
        std::string output;
        if (kindName == "ext4") {
            // 1: errors corrected; 2: corrected, and a mounted system would
            // need a restart. 4 and above: errors left.
            const int status = runProgram({"fsck.ext4", "-y", "-f", m_path}, output);
            if (status < 0 || status >= 4)
                throw std::runtime_error("fsck.ext4 -y ended with " + std::to_string(status) + ": " + output);
            m_device = attachLoopDevice(m_path);
        } else if (kindName == "xfs") {
            // xfs_repair refuses a log that waits to be replayed: a mount
            // replays it, as the next start would.
            m_device = attachLoopDevice(m_path);
            mountDevice(kind, m_device, scratchMount);
            unmountFolder(scratchMount);
            // Without read-ahead and with a small buffer cache it takes a
            // tenth of the time on an image this small.
            runOrThrow({"xfs_repair", "-P", "-o", "bhash=64", m_device});
        } else {
            runOrThrow({"btrfs", "check", m_path});
            m_device = attachLoopDevice(m_path);
        }
    } catch (...) {
        takeDown();
        throw;
    }
}

RestoredCopy::~RestoredCopy()
{
    takeDown();
}

void RestoredCopy::takeDown()
{
    if (!m_device.empty())
        detachLoopDevice(m_device);
    m_device.clear();
    ::unlink(m_path.c_str());
}

void RestoredCopy::mountAt(const std::string& folder) const
{
    mountDevice(m_kind, m_device, folder);
}

}  // namespace corvinel::test
