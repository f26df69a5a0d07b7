/*
 * Keeps a pause record in a locked file through Win32 calls. The constructor opens the file and
 * takes the lock, later calls work on that one handle, and the destructor closes it. Reads and
 * writes name their offset, while cutting the file goes by the file pointer, so that is moved
 * first.
 */
#include "app/shared/PauseRecordFile.h"

#include <cstring>
#include <string>

#include <windows.h>

namespace corvinel {

namespace {

HANDLE handleOf(std::intptr_t file)
{
    return reinterpret_cast<HANDLE>(file);
}

OVERLAPPED atStart()
{
    OVERLAPPED at {};
    return at;
}

}  // namespace

bool usablePauseRecordsFolder(const std::filesystem::path& folder)
{
    // The user's temporary folder is the user's alone already.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::filesystem::path systemPauseRecordsFolder()
{
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
    // A length above MAX_PATH is the buffer size needed, and the buffer then holds no path.
    if (length == 0 || length > MAX_PATH)
        return {};
    return std::filesystem::path(std::wstring(temporary, length)) / L"Corvinel";
}

PauseRecordFile::PauseRecordFile(const std::filesystem::path& name)
{
    // Sharing both ways lets a second copy open the file and wait at the lock; without it that
    // open would fail at once.
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // Held for a read and a write: no other copy waits long.
    OVERLAPPED at = atStart();
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits its turn. The range starts at offset 0 and
    // has the largest length.
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
        ::CloseHandle(file);
        return;
    }
    m_file = reinterpret_cast<std::intptr_t>(file);
}

PauseRecordFile::~PauseRecordFile()
{
    // Closing the handle lets go of its lock.
    if (m_file != -1)
        ::CloseHandle(handleOf(m_file));
}

bool PauseRecordFile::open() const
{
    return m_file != -1;
}

long long PauseRecordFile::readFromStart(char* bytes, std::size_t capacity) const
{
    DWORD count = 0;
    OVERLAPPED at = atStart();
    // With an offset given, reading an empty file fails with ERROR_HANDLE_EOF; that counts as 0
    // bytes read.
    if (!::ReadFile(handleOf(m_file), bytes, static_cast<DWORD>(capacity), &count, &at))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return count;
}

bool PauseRecordFile::writeWhole(const char* bytes, std::size_t size) const
{
    DWORD count = 0;
    OVERLAPPED at = atStart();
    LARGE_INTEGER end {};
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the file pointer, hence the move to `size` before it.
    return ::WriteFile(handleOf(m_file), bytes, static_cast<DWORD>(size), &count, &at) && count == size &&
           ::SetFilePointerEx(handleOf(m_file), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handleOf(m_file));
}

void PauseRecordFile::empty() const
{
    LARGE_INTEGER start {};
    if (::SetFilePointerEx(handleOf(m_file), start, nullptr, FILE_BEGIN))
        ::SetEndOfFile(handleOf(m_file));
}

}  // namespace corvinel
