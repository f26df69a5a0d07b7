// The host layer on Windows, on the system's own file calls: the "A" calls,
// so that names are bytes in the ANSI code page as the program forms them. A
// relative name is the system's to resolve, in the current directory whatever
// its name; where a full name is formed or given back, the "W" calls keep the
// current directory's name whole (see WindowsNames.h).
// Sharing is the system's own: a text file is opened so that others may read
// it but not write it, the record file shares both, and a refusal comes back
// as the system's error code, unchanged.
#include "textfile/BackgroundFlushes.h"
#include "textfile/FileSystem.h"
#include "textfile/IoError.h"
#include "textfile/WindowsNames.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvinel {

namespace {

// The one table from the system's error codes to the program's: every code
// passes unchanged (kFileNotFound, kInvalidFilename, kTooManyOpenFiles,
// kAccessDenied, kSharingViolation, ... are the system's own numbers), except
// a full disk, which the program reports as kDiskFull.
int codeFromError(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return io_code::kDiskFull;
    case ERROR_ALREADY_EXISTS: return io_code::kFileExists;
    default: return static_cast<int>(error);
    }
}

int lastErrorCode()
{
    const DWORD error = ::GetLastError();
    // A refusal that left no code is still a refusal.
    return error == ERROR_SUCCESS ? static_cast<int>(ERROR_GEN_FAILURE) : codeFromError(error);
}

// A HANDLE of the system travels through the seam as the integer of its
// pointer.
FileSystem::Handle toHandle(HANDLE handle)
{
    return reinterpret_cast<FileSystem::Handle>(handle);
}

HANDLE fromHandle(FileSystem::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Wine gives the host's name of a file (wine_get_unix_file_name); Windows
// has no such call.
bool runsUnderWine()
{
    static const bool underWine =
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name") != nullptr;
    return underWine;
}

// Under Wine (which gives the host's name of a file) the volume serial
// number is that of the drive a name was reached through: one file reached
// through C: and through Z: gets two. Its file index is the host's inode
// number, and the host's file system is told apart by its size, which Wine
// asks the host for with the file itself (FileFsSizeInformation). Gives that
// size in bytes, or 0 where it cannot be told (on Windows, where the serial
// number is the volume's own).
std::uint64_t hostFileSystemUnderWine(HANDLE file)
{
    using QueryVolume = LONG(NTAPI*)(HANDLE, void*, void*, ULONG, int);
    const bool underWine = runsUnderWine();
    static const auto queryVolume = reinterpret_cast<QueryVolume>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryVolumeInformationFile")));
    if (!underWine || !queryVolume)
        return 0;
    struct {
        LONGLONG totalUnits;
        LONGLONG availableUnits;
        ULONG sectorsPerUnit;
        ULONG bytesPerSector;
    } size {};
    struct {
        void* status;
        ULONG_PTR information;
    } ioStatus {};  // IO_STATUS_BLOCK
    constexpr int kFileFsSizeInformation = 3;
    if (queryVolume(file, &ioStatus, &size, sizeof size, kFileFsSizeInformation) != 0 || size.totalUnits <= 0)
        return 0;
    return static_cast<std::uint64_t>(size.totalUnits) * size.sectorsPerUnit * size.bytesPerSector;
}

// The identity of an open file: its volume serial number and file index, or
// under Wine the host's file system and inode number.
FileSystem::FileIdentity identityOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info)
{
    const std::uint64_t hostFileSystem = hostFileSystemUnderWine(file);
    return {hostFileSystem != 0 ? hostFileSystem : info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A name holding a NUL byte would be cut short by the system and name
// another file; it names none.
bool holdsNul(const std::string& path)
{
    return path.find('\0') != std::string::npos;
}

// The full name of a file, with backslashes, in wide characters: in the ANSI
// code page, a current directory whose name holds characters it lacks (a user
// named in Cyrillic on a Western system) would turn into "?". ReplaceFileW is
// given full names: Wine's refuses a name relative to the current directory
// (267).
std::wstring fullName(const std::string& path)
{
    const std::wstring name = wideFileName(path);
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return name;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return name;
    full.resize(length);
    return full;
}

// The full name of a file with the prefix that lifts the limit of MAX_PATH
// characters: the sweep's kept folder puts a report name of the longest
// length allowed one folder deeper.
std::wstring withLongPrefix(const std::wstring& full)
{
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return full;
}

std::wstring longName(const std::string& path)
{
    return withLongPrefix(fullName(path));
}

bool isDirectory(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE createFile(const std::string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    return ::CreateFileA(name.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A name that is itself a link (a symbolic link or other reparse point) or
// one of several names of the same file: writing through it would change a
// file elsewhere.
bool isLinkOrSharedFile(HANDLE file, bool& shared)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(file, &info))
        return false;
    shared = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1;
    return true;
}

// Under Wine a symbolic link of the host (Linux) shows as a plain file with
// one name, and the system writes through it to its target. Wine tells the
// host's name of a file (wine_get_unix_file_name, absent on Windows): the
// file that `file`, opened by `path`, turned out to be lies elsewhere than
// the name `path` itself, in the host's names, when `path` is such a link.
// The folders on the way are compared as the files they are, so that a
// folder reached through a link is no link of the file. False where it cannot
// be told.
bool isHostLinkUnderWine(HANDLE file, const std::string& path)
{
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    static const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName)
        return false;
    const auto hostName = [&](const std::wstring& name) {
        char* host = unixFileName(name.c_str());
        const std::string result = host ? host : "";
        ::HeapFree(::GetProcessHeap(), 0, host);
        return result;
    };
    const auto finalName = [](HANDLE handle) {
        std::wstring name(MAX_PATH + 8, L'\0');
        DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length >= name.size()) {
            name.resize(length + 1);
            length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        }
        if (length == 0 || length >= name.size())
            return std::wstring();
        name.resize(length);
        return name.rfind(L"\\\\?\\", 0) == 0 ? name.substr(4) : name;
    };
    const std::wstring wide = fullName(path);
    if (wide.empty())
        return false;
    const std::string nameHost = hostName(longName(path));
    const std::size_t lastSeparator = nameHost.rfind('/');
    const std::wstring fileFinal = finalName(file);
    if (nameHost.empty() || lastSeparator == std::string::npos || fileFinal.empty())
        return false;

    const std::size_t folderEnd = wide.rfind(L'\\');
    std::wstring folderPath = folderEnd == std::wstring::npos ? std::wstring() : wide.substr(0, folderEnd);
    if (!folderPath.empty() && folderPath.back() == L':')
        folderPath += L'\\';  // a drive's root, not its current folder
    const HANDLE folder = ::CreateFileW(withLongPrefix(folderPath).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring folderFinal = finalName(folder);
    ::CloseHandle(folder);
    if (folderFinal.empty())
        return false;
    const std::string folderHost = hostName(folderFinal);
    const std::string fileHost = hostName(fileFinal);
    if (folderHost.empty() || fileHost.empty())
        return false;
    std::string expected = folderHost;
    if (expected.back() != '/')
        expected += '/';
    expected += nameHost.substr(lastSeparator + 1);
    return fileHost != expected;
}

// A folder as a name the system opens: "" is the current directory, and the
// separator at the end is left off ("C:\" keeps it, a root needs it).
std::string folderName(const std::string& folder)
{
    std::string name = folder.empty() ? std::string(".") : folder;
    while (name.size() > 1 && (name.back() == '\\' || name.back() == '/') && name[name.size() - 2] != ':')
        name.pop_back();
    return name;
}

// Keeps the system's error code of one call of the seam for lastHostError():
// cleared as the call begins and taken as it ends, which after a failure is
// the code behind it (0 for a refusal of the layer's own).
class HostErrorNote {
public:
    explicit HostErrorNote(int& kept) : m_kept(kept) { ::SetLastError(ERROR_SUCCESS); }
    ~HostErrorNote() { m_kept = static_cast<int>(::GetLastError()); }
    HostErrorNote(const HostErrorNote&) = delete;
    HostErrorNote& operator=(const HostErrorNote&) = delete;

private:
    int& m_kept;
};

// Flushes the files handed to it, one after the other, on a thread of its
// own, and closes them; the first failure is kept for stop().
class BackgroundFlusher {
public:
    BackgroundFlusher() : m_thread([this] { run(); }) {}
    ~BackgroundFlusher() { stop(); }
    BackgroundFlusher(const BackgroundFlusher&) = delete;
    BackgroundFlusher& operator=(const BackgroundFlusher&) = delete;

    // Takes over `file`: it is flushed and closed in turn.
    void add(HANDLE file)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(file);
        m_changed.notify_one();
    }

    // Waits until every file handed over is flushed and closed; returns the
    // first failure met, or 0.
    int stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_changed.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
        // The caller's host error is the one this thread met.
        ::SetLastError(m_hostError);
        return m_code;
    }

private:
    void run()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const HANDLE file = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            int code = ::FlushFileBuffers(file) ? 0 : lastErrorCode();
            DWORD hostError = code != 0 ? ::GetLastError() : ERROR_SUCCESS;
            if (!::CloseHandle(file) && code == 0) {
                code = lastErrorCode();
                hostError = ::GetLastError();
            }
            if (code != 0 && m_code == 0) {
                m_code = code;
                m_hostError = hostError;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<HANDLE> m_queue;
    bool m_stopping = false;
    int m_code = 0;  // written by the thread only, read after it ended
    DWORD m_hostError = ERROR_SUCCESS;  // the system's code behind m_code, likewise
    std::thread m_thread;
};

class WindowsFileSystem final : public FileSystem {
public:
    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        const HostErrorNote note(m_lastHostError);
        if (holdsNul(path))
            return io_code::kInvalidFilename;
        HANDLE file = INVALID_HANDLE_VALUE;
        switch (mode) {
        case OpenMode::ReadShared:
            file = createFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
            break;
        case OpenMode::WriteReplace:
            return openReplacing(path, handle);
        case OpenMode::WriteKeep:
            file = createFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, 0);
            break;
        case OpenMode::RecordKeep:
            file = createFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, 0);
            break;
        }
        if (file == INVALID_HANDLE_VALUE)
            return lastErrorCode();
        const int code = accept(file, handle);
        if (code == 0 && mode != OpenMode::ReadShared)
            track(handle, path);
        return code;
    }

    int read(Handle handle, char* buffer, std::size_t capacity, std::size_t& count) override
    {
        const HostErrorNote note(m_lastHostError);
        count = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(capacity, kLargestCall));
        DWORD got = 0;
        if (!::ReadFile(fromHandle(handle), buffer, ask, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
                return 0;
            return codeFromError(error);
        }
        count = got;
        return 0;
    }

    int write(Handle handle, const char* data, std::size_t size) override
    {
        const HostErrorNote note(m_lastHostError);
        markWritten(handle);
        while (size > 0) {
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, kLargestCall));
            DWORD put = 0;
            if (!::WriteFile(fromHandle(handle), data, ask, &put, nullptr))
                return lastErrorCode();
            // The system stores all or fails; a write that stored fewer
            // bytes is a full disk.
            if (put < ask)
                return io_code::kDiskFull;
            data += put;
            size -= put;
        }
        return 0;
    }

    int truncate(Handle handle, std::uint64_t size) override
    {
        const HostErrorNote note(m_lastHostError);
        markWritten(handle);
        const HANDLE file = fromHandle(handle);
        LARGE_INTEGER position {};
        LARGE_INTEGER zero {};
        LARGE_INTEGER end {};
        end.QuadPart = static_cast<LONGLONG>(size);
        if (!::SetFilePointerEx(file, zero, &position, FILE_CURRENT) ||
            !::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file))
            return lastErrorCode();
        // The position stays where it was, as a truncation leaves it.
        return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) ? 0 : lastErrorCode();
    }

    int stamp(Handle handle, Stamp& stamp) override
    {
        const HostErrorNote note(m_lastHostError);
        BY_HANDLE_FILE_INFORMATION info {};
        if (!::GetFileInformationByHandle(fromHandle(handle), &info))
            return lastErrorCode();
        stamp.file = identityOf(fromHandle(handle), info);
        stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // 100-nanosecond ticks since 1601.
        const std::uint64_t ticks =
            (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
        stamp.modifiedSeconds = static_cast<std::int64_t>(ticks / 10000000);
        stamp.modifiedNanoseconds = static_cast<std::int64_t>(ticks % 10000000) * 100;
        return 0;
    }

    int flush(Handle handle) override
    {
        const HostErrorNote note(m_lastHostError);
        if (!::FlushFileBuffers(fromHandle(handle)))
            return lastErrorCode();
        forgetWritten(handle);
        return 0;
    }

    // An ordinary user cannot flush a whole volume on Windows, so every file
    // written is flushed when it is closed: at once, or by the background
    // flusher of its folder (startStorageFlush), which stopStorageFlush()
    // waits for. NTFS keeps its directory entries in its journal, which each
    // file's flush writes out too. What remains here is to tell whether the
    // folder is still there to hold them, and to flush the folder's own
    // entries, names moved into or out of it, where the system takes a flush
    // of a folder (Wine passes it on to the host, whose file systems, btrfs
    // among them, may otherwise write a new file's name before the move that
    // freed it). A folder this program holds
    // is flushed through the handle that holds it, which a second handle
    // asking to write would conflict with. Where the system refuses to flush
    // a folder, what the files' own flushes write out is all there is.
    int flushStorage(const std::string& folder) override
    {
        const HostErrorNote note(m_lastHostError);
        if (const int code = requireFolder(folder))
            return code;
        HANDLE handle = INVALID_HANDLE_VALUE;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto held = m_heldFolders.find(folderName(folder));
            if (held != m_heldFolders.end())
                handle = held->second;
        }
        const bool ownHandle = handle == INVALID_HANDLE_VALUE;
        if (ownHandle)
            handle = ::CreateFileW(longName(folderName(folder)).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return 0;
        const bool flushed = ::FlushFileBuffers(handle) != 0;
        const DWORD error = ::GetLastError();
        if (ownHandle)
            ::CloseHandle(handle);
        if (flushed || error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
            ::SetLastError(ERROR_SUCCESS);
            return 0;
        }
        return codeFromError(error);
    }

    // Files written in `folder` are, from now on, flushed on a thread of
    // their own once closed, while the caller writes the next ones.
    int startStorageFlush(const std::string& folder, Handle& flusher) override
    {
        const HostErrorNote note(m_lastHostError);
        if (const int code = requireFolder(folder))
            return code;
        flusher = m_flushes.add(folder, std::make_unique<BackgroundFlusher>());
        return 0;
    }

    int stopStorageFlush(Handle flusher) override
    {
        const HostErrorNote note(m_lastHostError);
        return m_flushes.stop(flusher);
    }

    int close(Handle handle) override
    {
        const HostErrorNote note(m_lastHostError);
        std::string folder;
        bool written = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto open = m_open.find(handle);
            if (open != m_open.end()) {
                written = open->second.written;
                folder = open->second.folder;
                m_open.erase(open);
            }
        }
        const HANDLE file = fromHandle(handle);
        bool handedOver = false;
        if (written)
            m_flushes.forEach([&](const std::string& flushedFolder, BackgroundFlusher& flusher) {
                // The flusher closes it once flushed; the file stays held till then.
                if (!handedOver && flushedFolder == folder) {
                    flusher.add(file);
                    handedOver = true;
                }
            });
        if (handedOver)
            return 0;
        int code = 0;
        if (written && !::FlushFileBuffers(file))
            code = lastErrorCode();
        if (!::CloseHandle(file) && code == 0)
            code = lastErrorCode();
        return code;
    }

    bool fileExists(const std::string& path) override
    {
        if (holdsNul(path))
            return false;
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !isDirectory(attributes);
    }

    int fileIdentity(const std::string& path, FileIdentity& identity) override
    {
        return fileInformation(path, [&](HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
            identity = identityOf(file, info);
        });
    }

    // The time the file was made (NTFS gives a new file the index of a
    // deleted one only with a new sequence number in its high bits, but FAT
    // may give it the old one). Wine gives the host's inode number as the
    // index, and as the time a file was made one that every new entry of a
    // folder moves on: no birth is known there.
    int fileBirth(const std::string& path, std::uint64_t& birth) override
    {
        return fileInformation(path, [&](HANDLE, const BY_HANDLE_FILE_INFORMATION& info) {
            birth = runsUnderWine() ? 0
                                       : (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
                                             info.ftCreationTime.dwLowDateTime;
        });
    }

    std::string finalName(const std::string& path) override
    {
        if (holdsNul(path))
            return path;
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return path;
        // A link: the system follows it, link after link, when it opens the name.
        const HANDLE file = createFile(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS);
        if (file == INVALID_HANDLE_VALUE)
            return path;
        wchar_t buffer[MAX_PATH + 8];
        const DWORD length = ::GetFinalPathNameByHandleW(file, buffer, MAX_PATH + 8, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        ::CloseHandle(file);
        if (length == 0 || length >= MAX_PATH + 8)
            return path;
        std::wstring name(buffer, length);
        if (name.rfind(L"\\\\?\\", 0) == 0)
            name.erase(0, 4);
        // The name goes back to the "A" calls: where the ANSI code page lacks
        // a character of it, its short name, if the volume keeps one, names
        // the same file; failing that, the link itself is named, which a save
        // replaces rather than writing through it.
        if (const std::optional<std::string> ansi = ansiFileName(name))
            return *ansi;
        wchar_t shortName[MAX_PATH + 8];
        const DWORD shortLength = ::GetShortPathNameW(name.c_str(), shortName, MAX_PATH + 8);
        if (shortLength == 0 || shortLength >= MAX_PATH + 8)
            return path;
        return ansiFileName(std::wstring(shortName, shortLength)).value_or(path);
    }

    // Held by a handle of the folder that asks to add files to it and lets
    // nobody else ask the same: another copy's request is refused by the
    // system with kSharingViolation. Listing the folder, making and reading
    // files in it, and a current directory there are not affected, and nothing
    // is created.
    int lockFolder(const std::string& folder, Handle& lock) override
    {
        const HostErrorNote note(m_lastHostError);
        if (holdsNul(folder))
            return io_code::kInvalidFilename;
        const HANDLE file = ::CreateFileA(folderName(folder).c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return lastErrorCode();
        BY_HANDLE_FILE_INFORMATION info {};
        if (!::GetFileInformationByHandle(file, &info) || !isDirectory(info.dwFileAttributes)) {
            ::CloseHandle(file);
            return io_code::kInvalidFilename;
        }
        lock = toHandle(file);
        const std::lock_guard<std::mutex> held(m_mutex);
        m_heldFolders[folderName(folder)] = file;
        return 0;
    }

    void unlockFolder(Handle lock) override
    {
        {
            const std::lock_guard<std::mutex> held(m_mutex);
            for (auto folder = m_heldFolders.begin(); folder != m_heldFolders.end(); ++folder) {
                if (folder->second == fromHandle(lock)) {
                    m_heldFolders.erase(folder);
                    break;
                }
            }
        }
        ::CloseHandle(fromHandle(lock));
    }

    int lastHostError() const override { return m_lastHostError; }

    int listFolder(const std::string& folder, const FolderEntryCall& eachName) override
    {
        const HostErrorNote note(m_lastHostError);
        if (holdsNul(folder))
            return io_code::kInvalidFilename;
        // By its long name: the sweep's kept folder in a folder whose report
        // names have the longest length allowed is longer than that. The
        // names come back in the code page of the "A" calls, as those calls
        // would give them.
        const std::wstring folderLong = longName(folderName(folder));
        std::wstring pattern = folderLong;
        if (pattern.back() != L'\\' && pattern.back() != L'/')
            pattern += L'\\';
        pattern += L'*';
        WIN32_FIND_DATAW entry {};
        const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                                 nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            // The root of an empty drive has no entry at all, not even ".".
            if (::GetLastError() == ERROR_FILE_NOT_FOUND && isDirectory(::GetFileAttributesW(folderLong.c_str())))
                return 0;
            return lastErrorCode();
        }
        // Closed however the listing ends, also when `eachName` throws.
        const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> searching(search, &::FindClose);
        std::string name;
        do {
            name = lossyAnsiFileName(entry.cFileName);
            if (name != "." && name != "..")
                eachName(name);
        } while (::FindNextFileW(search, &entry));
        return ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : lastErrorCode();
    }

    // Deleted by its long name: a report name of the longest length allowed
    // is longer than that in the sweep's kept folder.
    bool removeFile(const std::string& path) override
    {
        if (holdsNul(path))
            return false;
        if (isHostLinkNameUnderWine(path) && replaceHostLinkUnderWine(path) != 0)
            return false;
        return ::DeleteFileW(longName(path).c_str()) != 0;
    }

    // A rename frees the name at once, also while another program holds the
    // file sharing deletion: the file goes with its new name.
    int moveName(const std::string& from, const std::string& to) override
    {
        const HostErrorNote note(m_lastHostError);
        if (holdsNul(from) || holdsNul(to))
            return io_code::kInvalidFilename;
        if (isHostLinkNameUnderWine(from)) {
            if (const int code = replaceHostLinkUnderWine(from))
                return code;
            return ::DeleteFileW(longName(from).c_str()) ? 0 : lastErrorCode();
        }
        return ::MoveFileExW(longName(from).c_str(), longName(to).c_str(), 0) ? 0 : lastErrorCode();
    }

    int makeHiddenFolder(const std::string& folder) override
    {
        const HostErrorNote note(m_lastHostError);
        if (holdsNul(folder))
            return io_code::kInvalidFilename;
        const std::wstring name = longName(folder);
        if (!::CreateDirectoryW(name.c_str(), nullptr)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_ALREADY_EXISTS || !isDirectory(::GetFileAttributesW(name.c_str())))
                return codeFromError(error);
        }
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return lastErrorCode();
        if ((attributes & FILE_ATTRIBUTE_HIDDEN) == 0 &&
            !::SetFileAttributesW(name.c_str(), (attributes & ~FILE_ATTRIBUTE_DIRECTORY) | FILE_ATTRIBUTE_HIDDEN))
            return lastErrorCode();
        return 0;
    }

    int removeFolder(const std::string& folder) override
    {
        const HostErrorNote note(m_lastHostError);
        if (holdsNul(folder))
            return io_code::kInvalidFilename;
        return ::RemoveDirectoryW(longName(folder).c_str()) ? 0 : lastErrorCode();
    }

    int replaceFile(const std::string& from, const std::string& to) override
    {
        const HostErrorNote note(m_lastHostError);
        if (holdsNul(from) || holdsNul(to))
            return io_code::kInvalidFilename;
        // ReplaceFile keeps the access rights and the attributes of the file
        // it replaces (the attributes are given back here where it did not,
        // as Wine's does not); a name that holds no file yet is simply moved
        // there.
        const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD old = ::GetFileAttributesA(to.c_str());
        // A folder is never replaced: Wine's ReplaceFileA would move it aside
        // under another name and put the file in its place.
        if (isDirectory(old))
            return io_code::kAccessDenied;
        if (::ReplaceFileW(fullName(to).c_str(), fullName(from).c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                           nullptr, nullptr)) {
            const DWORD now = ::GetFileAttributesA(to.c_str());
            if (old != INVALID_FILE_ATTRIBUTES && now != INVALID_FILE_ATTRIBUTES && (now & kept) != (old & kept))
                ::SetFileAttributesA(to.c_str(), (now & ~kept & ~FILE_ATTRIBUTE_NORMAL) | (old & kept));
            return 0;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND || fileExists(to))
            return codeFromError(error);
        return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : lastErrorCode();
    }

private:
    static constexpr std::size_t kLargestCall = 1u << 30;

    // Gives `use` what the system knows of the file `path` leads to, asked of
    // a handle that may read the attributes alone and shares everything, so
    // that it conflicts with no other program's handle; the system follows
    // links when it opens the name.
    template <typename Use>
    int fileInformation(const std::string& path, const Use& use)
    {
        const HostErrorNote note(m_lastHostError);
        if (holdsNul(path))
            return io_code::kInvalidFilename;
        // Most names asked about are not there; the attributes tell so
        // without opening anything, which under Wine is far cheaper.
        if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return lastErrorCode();
        const HANDLE file = createFile(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (file == INVALID_HANDLE_VALUE)
            return lastErrorCode();
        BY_HANDLE_FILE_INFORMATION info {};
        const bool known = ::GetFileInformationByHandle(file, &info) != 0;
        const int code = known ? 0 : lastErrorCode();
        if (known)
            use(file, info);
        ::CloseHandle(file);
        return code;
    }

    // 0 when `folder` is there as a folder; flushes nothing.
    static int requireFolder(const std::string& folder)
    {
        if (holdsNul(folder))
            return io_code::kInvalidFilename;
        const DWORD attributes = ::GetFileAttributesA(folderName(folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return lastErrorCode();
        return isDirectory(attributes) ? 0 : io_code::kInvalidFilename;
    }

    // Creates `path` empty for writing. An existing file is opened without
    // being emptied, so that a file another program still holds is refused
    // (kSharingViolation) before a byte of it changes. When the name is a
    // link, or one of several names of a file, the name itself is removed and
    // made anew, so that no file elsewhere is written.
    int openReplacing(const std::string& path, Handle& handle)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            HANDLE file = createFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, 0);
            if (file != INVALID_HANDLE_VALUE) {
                const int code = accept(file, handle, true);
                if (code == 0)
                    track(handle, path);
                return code;
            }
            if (::GetLastError() != ERROR_FILE_EXISTS)
                return lastErrorCode();

            file = createFile(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
            if (file == INVALID_HANDLE_VALUE) {
                if (::GetLastError() == ERROR_FILE_NOT_FOUND)
                    continue;  // removed meanwhile: create it again
                return lastErrorCode();
            }
            bool linked = false;
            if (!isLinkOrSharedFile(file, linked)) {
                const int code = lastErrorCode();
                ::CloseHandle(file);
                return code;
            }
            if (!linked && isHostLinkUnderWine(file, path)) {
                ::CloseHandle(file);
                if (const int code = replaceHostLinkUnderWine(path))
                    return code;
                continue;
            }
            if (!linked) {
                const int code = accept(file, handle);
                if (code != 0)
                    return code;
                if (!::SetEndOfFile(file)) {
                    const int truncateCode = lastErrorCode();
                    ::CloseHandle(file);
                    return truncateCode;
                }
                track(handle, path);
                markWritten(handle);
                return 0;
            }
            ::CloseHandle(file);
            if (!::DeleteFileA(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
                return lastErrorCode();
        }
        // The name kept coming back as a link: another program is at work on it.
        return static_cast<int>(ERROR_SHARING_VIOLATION);
    }

    // Whether `path` is a link of the host under Wine, looked at through a
    // handle that reads the attributes alone and shares everything. False on
    // Windows and wherever it cannot be told.
    static bool isHostLinkNameUnderWine(const std::string& path)
    {
        if (!runsUnderWine())
            return false;
        const HANDLE file = ::CreateFileW(longName(path).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const bool link = isHostLinkUnderWine(file, path);
        ::CloseHandle(file);
        return link;
    }

    // Puts an empty plain file in the place of `path`, a link of the host
    // under Wine. Wine would delete the link's target, not the link, since
    // it deletes a file by the host name it opened; a rename replaces the
    // name itself. The new file is made beside it under a name of its own
    // (anything already there fails the call rather than be written).
    static int replaceHostLinkUnderWine(const std::string& path)
    {
        const std::wstring name = longName(path);
        const std::wstring fresh = name + L".corvinel-new";
        const HANDLE file = ::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return lastErrorCode();
        ::CloseHandle(file);
        if (!::MoveFileExW(fresh.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            const int code = lastErrorCode();
            ::DeleteFileW(fresh.c_str());
            return code;
        }
        return 0;
    }

    // Takes an open file as a handle of the seam, unless it is no disk file
    // (a device or a pipe, which could block or never end) or a folder:
    // refused with kAccessDenied. A file just created is no folder.
    int accept(HANDLE file, Handle& handle, bool created = false)
    {
        // A refusal of the layer's own: no system code stands behind it.
        if (::GetFileType(file) != FILE_TYPE_DISK) {
            ::CloseHandle(file);
            ::SetLastError(ERROR_SUCCESS);
            return io_code::kAccessDenied;
        }
        BY_HANDLE_FILE_INFORMATION info {};
        if (!created && ::GetFileInformationByHandle(file, &info) && isDirectory(info.dwFileAttributes)) {
            ::CloseHandle(file);
            ::SetLastError(ERROR_SUCCESS);
            return io_code::kAccessDenied;
        }
        handle = toHandle(file);
        return 0;
    }

    // A file opened for writing: flushed when closed, if written.
    void track(Handle handle, const std::string& path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open[handle] = OpenForWriting{folderOf(path), false};
    }

    void markWritten(Handle handle)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto open = m_open.find(handle);
        if (open != m_open.end())
            open->second.written = true;
    }

    void forgetWritten(Handle handle)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto open = m_open.find(handle);
        if (open != m_open.end())
            open->second.written = false;
    }

    struct OpenForWriting {
        std::string folder;
        bool written = false;  // since it was opened or last flushed
    };
    int m_lastHostError = 0;
    std::mutex m_mutex;
    std::map<Handle, OpenForWriting> m_open;
    std::map<std::string, HANDLE> m_heldFolders;  // by folderName(), while lockFolder holds them
    BackgroundFlushes<BackgroundFlusher> m_flushes;
};

}  // namespace

FileSystem& systemFileSystem()
{
    static WindowsFileSystem fileSystem;
    return fileSystem;
}

}  // namespace corvinel
