#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvinel::test {

// Runs a program with its arguments, waits for it and returns its exit status
// (-1 when it could not be started or did not exit); its output and error
// output together go to `output`.
int runProgram(const std::vector<std::string>& arguments, std::string& output);

// A kind of file system the power-cut campaign makes on a loop device.
struct VolumeKind {
    const char* name;        // ext4, xfs, btrfs, bindfs
    const char* fileSystem;  // what is made on the device: ext4, xfs, btrfs
    std::uint64_t imageBytes;
    // Used through a bindfs mount of it (a FUSE file system, as encrypted
    // folders and other FUSE file systems are), not directly.
    bool throughBindfs = false;
    // Why it cannot be had on this machine (not root, no loop devices, a tool
    // missing), or "" when it can.
    std::string missingReason() const;
};

const std::vector<VolumeKind>& volumeKinds();

// Why a bindfs (FUSE) mount cannot be made here (not root, no /dev/fuse,
// bindfs missing), or "" when it can.
std::string bindfsMissingReason();

// Shows `folder` at `mountFolder` through bindfs, until it goes. Throws
// std::runtime_error with bindfs's words when it cannot.
class BindfsMount {
public:
    BindfsMount(const std::string& folder, const std::string& mountFolder);
    ~BindfsMount();
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;

private:
    std::string m_mountFolder;
};

// A file system made fresh on a loop device over an image file, mounted at a
// folder of its own: what the kernel has sent to the device is in the image
// file, what waits in the page cache is not. A kind used through bindfs is
// mounted beside that folder, and bindfs shows it at the folder. Everything it
// set up is taken down again when it goes (unmounted, the loop device
// detached, the image removed), on every path. Throws std::runtime_error with
// the tools' words when it cannot be made.
class LoopVolume {
public:
    // The image and the mount folder go into `scratchFolder` (ending with its
    // separator), best on a tmpfs.
    LoopVolume(const VolumeKind& kind, const std::string& scratchFolder, const std::string& name);
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    const VolumeKind& kind() const { return m_kind; }
    // The mount folder, ending with its separator.
    const std::string& root() const { return m_root; }
    const std::string& device() const { return m_device; }
    const std::string& image() const { return m_image; }

    // Writes everything of this file system to the device (syncfs).
    void flushAll() const;
    // Makes the file system commit its journal as its own timer may at any
    // instant, without writing out file data that is merely buffered: on ext4
    // and XFS an fsync of a file of the test's own (which commits everything
    // logged before it), on btrfs a transaction commit.
    void commitJournal() const;

    // The device's counts of finished writes, discards and flushes, and of
    // requests under way: a copy of the image taken while these stay the same
    // and nothing is under way is the device at one instant.
    std::vector<std::uint64_t> ioCounts() const;

private:
    void takeDown();
    // Where the file system itself is mounted: the root, or beside it when
    // bindfs shows it there.
    const std::string& deviceRoot() const { return m_kind.throughBindfs ? m_underRoot : m_root; }

    VolumeKind m_kind;
    std::string m_image;
    std::string m_root;
    std::string m_underRoot;
    std::string m_device;
    bool m_mounted = false;
    std::unique_ptr<BindfsMount> m_bindfs;
};

// What a device held at one instant: its size and the parts of it that are
// not holes (the rest reads as zeros).
struct DeviceImage {
    std::uint64_t size = 0;
    std::vector<std::pair<std::uint64_t, std::string>> extents;
    // Equal for equal images, so that each is judged once.
    std::size_t hash() const;
};

// Copies of the images of some volumes, all taken at one instant.
std::vector<DeviceImage> imagesAtOneInstant(const std::vector<const LoopVolume*>& volumes);

// A copy of a volume's image after a power cut, brought back as the machine
// would at its next start: the journal replayed and the file system checked
// and repaired by its own tool (fsck.ext4 -y; xfs_repair after a mount that
// replays the log; btrfs check, which repairs nothing and must find nothing),
// on a loop device ready to mount. Throws std::runtime_error with the tool's
// words when the copy cannot be brought back.
class RestoredCopy {
public:
    RestoredCopy(const VolumeKind& kind, const DeviceImage& image, const std::string& path,
                 const std::string& scratchMount);
    ~RestoredCopy();
    RestoredCopy(const RestoredCopy&) = delete;
    RestoredCopy& operator=(const RestoredCopy&) = delete;

    // Mounts the copy at `folder` (in the caller's mount namespace).
    void mountAt(const std::string& folder) const;

private:
    void takeDown();

    VolumeKind m_kind;
    std::string m_path;
    std::string m_device;
};

}  // namespace corvinel::test
