#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvinel {

// What the host system is asked to do with files. Every open, read, write,
// flush, truncation, close, existence test, listing, deletion, move, rename
// and folder made or removed by the program passes through this one seam.
// The text-file layer sits on top of it. Tests put an implementation of their
// own in its place to make any call fail.
//
// Every call that can fail returns 0 on success or a code of IoError.h
// (io_code::k..., named below without their namespace). The implementation
// maps the host's own error onto it with its one table.
//
// Paths are file names as the program forms them: folder value + file name.
// The implementation turns them into host paths. On POSIX systems a drive
// letter leads into the user's Wine prefix (see WineDrive.h).
//
// One thread at a time calls it: while the Extract action runs beside the
// window, only the run's own thread does; the window's thread makes no file
// call until the run's end has been handled (Exit, which saves the settings,
// does nothing during a run). An implementation needs no lock of its own.
class FileSystem {
public:
    // What the host gives for an open file or a held folder: a descriptor on
    // POSIX systems, a HANDLE on Windows, never negative. A background flush
    // gets a number below kNoHandle (BackgroundFlushes.h). The type is wide
    // enough for either. kNoHandle is never one of them.
    using Handle = std::intptr_t;
    static constexpr Handle kNoHandle = -1;

    enum class OpenMode {
        // Read an existing file. Others may read it at the same time; fails with
        // kSharingViolation while another program has it open for writing.
        ReadShared,
        // Create or replace a file, empty, for writing. Nobody else may have
        // it open; fails with kSharingViolation otherwise. The file is emptied
        // only once it is ours.
        // What is replaced is the name, so a write never reaches a file
        // through another name. A symbolic link, a hard link (a file that
        // shares its contents with another name) or anything else that is
        // not a plain file is removed, and a new file is made in its place.
        WriteReplace,
        // Open or create a file for writing without emptying it, sharing as
        // WriteReplace. For changes that must look at the file first.
        WriteKeep,
        // Open or create a record file for reading and writing without
        // changing it, shared with everyone: no lock is taken. The caller
        // empties it when it writes its records.
        RecordKeep,
    };
    // ReadShared, WriteKeep and RecordKeep open only plain files (a
    // symbolic link to one is fine). A folder, pipe, socket or device fails
    // with kAccessDenied at once. It is not changed, and no peer is waited
    // for.
    //
    // A name holding a NUL byte names no file, on every call. Opening it fails
    // with kInvalidFilename, it never exists, and deleting it deletes nothing.

    // Which file a name or an open file is. It is the same for every name of
    // one file (hard links, symbolic links, any other way), and different for
    // different files that exist at the same time. It is the device and the
    // inode on POSIX systems, the volume serial number and the file index on
    // Windows; under Wine, whose serial number is that of the drive a name
    // was reached through, the host's file system and inode number.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t index = 0;
        bool operator==(const FileIdentity& other) const { return device == other.device && index == other.index; }
        bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    };

    // Identity, size and modification time of an open file: whether another
    // program changed the file between two looks.
    struct Stamp {
        FileIdentity file;
        std::uint64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const Stamp& other) const;
        bool operator!=(const Stamp& other) const { return !(*this == other); }
    };

    virtual ~FileSystem() = default;

    virtual int open(const std::string& path, OpenMode mode, Handle& handle) = 0;
    // Reads up to `capacity` bytes; `count` is 0 only at the end of the file.
    virtual int read(Handle handle, char* buffer, std::size_t capacity, std::size_t& count) = 0;
    // Writes all `size` bytes or fails; a write that stores fewer is a failure
    // (kDiskFull).
    virtual int write(Handle handle, const char* data, std::size_t size) = 0;
    virtual int truncate(Handle handle, std::uint64_t size) = 0;
    virtual int stamp(Handle handle, Stamp& stamp) = 0;
    // Flushes one open file to stable storage.
    virtual int flush(Handle handle) = 0;
    // Flushes everything written to the storage that holds `folder` (the
    // folder part of a formed file name: "" is the current directory) to
    // stable storage, in one call for any number of files. Where a flush of
    // the whole storage is not known to reach it (on Windows, where a program
    // may not flush a volume; on POSIX systems FUSE, network and unknown file
    // systems), the files are flushed one by one by the background flush
    // below, and this call flushes what is left (the folder itself).
    virtual int flushStorage(const std::string& folder) = 0;
    // Starts putting what is written under `folder` on stable storage in the
    // background while the caller goes on writing: the storage as a whole, or
    // each file written there once it is closed. The final flushStorage()
    // then has little left to do. It goes on until stopStorageFlush(flusher).
    // Fails with the codes of flushStorage when it cannot start.
    virtual int startStorageFlush(const std::string& folder, Handle& flusher) = 0;
    // Stops a background flush and reports the first failure it met (the
    // codes of flushStorage). The final flushStorage() may come before this
    // call: what was written is on stable storage once both have succeeded.
    // The flusher is gone in every case.
    virtual int stopStorageFlush(Handle flusher) = 0;
    // Closes an open file in every case; a failure reports what the close
    // found.
    virtual int close(Handle file) = 0;

    // True when a file (not a folder) of this name exists. Never fails.
    virtual bool fileExists(const std::string& path) = 0;
    // The identity of the file that `path` leads to, links followed. It
    // neither opens the file for reading or writing nor takes any share of
    // it, so a program that holds it is not disturbed. Fails with
    // kFileNotFound or kInvalidFilename when the name leads to no file, and
    // with the host's other codes (kAccessDenied, ...).
    virtual int fileIdentity(const std::string& path, FileIdentity& identity) = 0;
    // A number that tells the file `path` leads to apart from a file that
    // had its identity before it: a file system may give a deleted file's
    // inode number or index to the next file made. It is the time the file
    // was made where the host keeps one (in 100-nanosecond units on Windows,
    // nanoseconds on POSIX systems), else its inode generation, else 0: none
    // known, and an earlier file of the same identity cannot be told apart.
    // Fails as fileIdentity().
    virtual int fileBirth(const std::string& path, std::uint64_t& birth)
    {
        FileIdentity identity;
        birth = 0;
        return fileIdentity(path, identity);
    }
    // Calls `eachName` with the name of every entry of `folder` (the folder
    // part of a formed file name: "" is the current directory), files,
    // folders and links alike, "." and ".." left out, in no order, one at a
    // time as the host reads them: a folder of any size takes the memory of
    // one name. `eachName` may make other calls of the seam, and what it
    // throws ends the listing and leaves this call, the folder let go. Fails
    // with kFileNotFound or kInvalidFilename when the folder is missing, and
    // with the host's other codes (kAccessDenied, ...), possibly after some
    // names were given.
    using FolderEntryCall = std::function<void(const std::string& name)>;
    virtual int listFolder(const std::string& folder, const FolderEntryCall& eachName) = 0;
    // Deletes a file; whether it worked is the caller's to ignore or not. A
    // symbolic link is deleted as the link, never the file it leads to. On
    // Windows a file that another program holds while letting others delete
    // it goes, and gives its name free, only once that program lets go: a
    // caller that needs the name free at once moves the file away
    // (moveName).
    virtual bool removeFile(const std::string& path) = 0;
    // Moves the name `from` (a file, a folder or a link) to `to` on the same
    // file system in one step, never copying: a symbolic link is moved as the
    // link, never what it leads to, and the name `from` is free at once, also
    // while another program holds the file sharing deletion. Under Wine,
    // which cannot move a link of the host as itself, such a link is deleted
    // as the link instead; what it leads to is left as it is. Fails with
    // kFileExists when `to` is taken (nothing is replaced), with
    // kFileNotFound or kInvalidFilename when `from` or the folder of `to` is
    // missing, kSharingViolation when another program holds `from` without
    // sharing deletion, and the host's other codes.
    virtual int moveName(const std::string& from, const std::string& to) = 0;
    // Makes the folder `folder` (a formed name, without a separator at its
    // end), hidden from the host's usual listings: on Windows with the hidden
    // attribute, elsewhere by its name, which the caller begins with a dot.
    // A folder already there is made hidden and kept. Fails with
    // kInvalidFilename when the folder it goes in is missing, kFileExists
    // when a file has the name, and the host's other codes (kAccessDenied,
    // kDiskFull, ...).
    virtual int makeHiddenFolder(const std::string& folder) = 0;
    // Removes the empty folder `folder` (a formed name, without a separator
    // at its end). Fails with kFileNotFound or kInvalidFilename when it is
    // missing, and with the host's codes when it is not empty or refused.
    virtual int removeFolder(const std::string& folder) = 0;
    // Puts `from` in the place of `to`, replacing it in one step. The file put
    // there keeps the permissions of the file it replaces, and its owner where
    // the program may set it. A symbolic link at `to` is itself replaced;
    // callers that mean the file behind it ask finalName() first. A folder at
    // `to` is refused with kAccessDenied and left as it is, name and all.
    virtual int replaceFile(const std::string& from, const std::string& to) = 0;
    // The name of the file that `path` finally leads to. It is `path` itself
    // unless its last part is a symbolic link. A link's target is followed,
    // link after link; a relative one from the link's folder. A name that
    // leads nowhere further is given as it is.
    virtual std::string finalName(const std::string& path) = 0;

    // Holds `folder` for this program alone until unlockFolder(lock). The
    // folder is the folder part of a formed file name ("" is the current
    // directory). Another copy of the program that asks for it meanwhile gets
    // kSharingViolation. Nothing is created in the folder. A folder that does
    // not exist gives kFileNotFound or kInvalidFilename.
    virtual int lockFolder(const std::string& folder, Handle& lock) = 0;
    // Lets go of a held folder. Nothing changes on disk, so nothing can fail.
    virtual void unlockFolder(Handle lock) = 0;

    // The host's own error number (errno on POSIX systems, GetLastError() on
    // Windows) that the last call ended with: after a call that failed, the
    // one behind its code, or 0 where the code is the layer's own (a name
    // with a NUL byte, a folder opened as a file). Only for the error value
    // (IoError::hostError()); nothing the program does depends on it. Never
    // fails; a layer that knows none gives 0.
    virtual int lastHostError() const { return 0; }
};

// The host's own file system (POSIX on Linux).
FileSystem& systemFileSystem();

// The folder part of a formed file name, up to and including its last folder
// separator ("/" or "\"); "" when it has none.
std::string folderOf(const std::string& path);

}  // namespace corvinel
