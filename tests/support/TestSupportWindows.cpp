// The parts of the test support that need Windows: another program holding a
// file, played by the small helper program hold_file.
#include "TestSupport.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace corvinel::test {

namespace {

// The host's (Linux) name of a file under Wine; "" on Windows.
std::string hostNameUnderWine(const std::string& name)
{
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH];
    if (!unixFileName || ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, MAX_PATH) == 0)
        return "";
    char* host = unixFileName(wide);
    const std::string result = host ? host : "";
    ::HeapFree(::GetProcessHeap(), 0, host);
    return result;
}

}  // namespace

bool makeHostSymbolicLink(const std::string& target, const std::string& link)
{
    const std::string hostTarget = hostNameUnderWine(target);
    const std::string hostLink = hostNameUnderWine(link);
    if (hostTarget.empty() || hostLink.empty()) {
        // Windows: a link of its own, where the user may make one.
        return ::CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) &&
               (::GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    // Wine's own CreateSymbolicLink makes nothing and says it worked.
    // Wine starts a program of the host as it starts its own.
    std::string commandLine = "Z:\\bin\\ln -s \"" + hostTarget + "\" \"" + hostLink + "\"";
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    ::WaitForSingleObject(process.hProcess, 10000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // The handle of a program of the host may tell it ended before it did:
    // the link is waited for as an entry of its folder.
    for (int look = 0; look < 100; ++look) {
        WIN32_FIND_DATAA entry {};
        const HANDLE found = ::FindFirstFileA(link.c_str(), &entry);
        if (found != INVALID_HANDLE_VALUE) {
            ::FindClose(found);
            return true;
        }
        ::Sleep(50);
    }
    return false;
}

namespace {

// The helper's path as the build gave it. A path from the root without a
// drive ("/work/build/...") is taken on the drive of this test program, which
// lies in the same build folder, whatever the current directory is then.
std::string helperPath()
{
    std::string path = CORVINEL_HOLD_FILE;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        char self[MAX_PATH] = {};
        if (::GetModuleFileNameA(nullptr, self, MAX_PATH) >= 2 && self[1] == ':')
            path = std::string(self, 2) + path;
    }
    return path;
}

}  // namespace

LockHoldingChild::LockHoldingChild(const std::string& path, bool exclusive)
    : LockHoldingChild(exclusive ? Hold::WritingFile : Hold::ReadingFile, path)
{
}

std::unique_ptr<LockHoldingChild> LockHoldingChild::holdingFolder(const std::string& folder)
{
    return std::unique_ptr<LockHoldingChild>(new LockHoldingChild(Hold::Folder, folder));
}

std::unique_ptr<LockHoldingChild> LockHoldingChild::sharingDeletion(const std::string& path, bool attributesOnly)
{
    return std::unique_ptr<LockHoldingChild>(
        new LockHoldingChild(attributesOnly ? Hold::AttributesSharingDeletion : Hold::SharingDeletion, path));
}

LockHoldingChild::LockHoldingChild(Hold hold, const std::string& path)
{
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readyRead = nullptr;
    HANDLE readyWrite = nullptr;
    HANDLE releaseRead = nullptr;
    HANDLE releaseWrite = nullptr;
    if (!::CreatePipe(&readyRead, &readyWrite, &inherit, 0))
        return;
    if (!::CreatePipe(&releaseRead, &releaseWrite, &inherit, 0)) {
        ::CloseHandle(readyRead);
        ::CloseHandle(readyWrite);
        return;
    }
    // Only the child's ends are inherited.
    ::SetHandleInformation(readyRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(releaseWrite, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = releaseRead;
    startup.hStdOutput = readyWrite;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::string commandLine = "\"" + helperPath() + "\" " + (hold == Hold::WritingFile ? "write" : hold == Hold::ReadingFile ? "read" : hold == Hold::Folder ? "folder" : hold == Hold::SharingDeletion ? "shared" : "attributes") + " \"" + path + "\"";
    PROCESS_INFORMATION process {};
    const bool started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &process) != 0;
    ::CloseHandle(readyWrite);
    ::CloseHandle(releaseRead);
    if (!started) {
        ::CloseHandle(readyRead);
        ::CloseHandle(releaseWrite);
        return;
    }
    ::CloseHandle(process.hThread);
    m_process = reinterpret_cast<std::intptr_t>(process.hProcess);
    m_release = reinterpret_cast<std::intptr_t>(releaseWrite);
    char answer = 'n';
    DWORD got = 0;
    m_holding = ::ReadFile(readyRead, &answer, 1, &got, nullptr) && got == 1 && answer == 'y';
    ::CloseHandle(readyRead);
}

LockHoldingChild::~LockHoldingChild()
{
    if (m_release != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_release));
    if (m_process != -1) {
        ::WaitForSingleObject(reinterpret_cast<HANDLE>(m_process), INFINITE);
        ::CloseHandle(reinterpret_cast<HANDLE>(m_process));
    }
}

FolderOutsideTheAnsiCodePage::FolderOutsideTheAnsiCodePage()
{
    // Cyrillic first; Greek and Hebrew where the code page has Cyrillic.
    const wchar_t* const candidates[] = {
        L"\u041a\u043e\u0440\u0432\u0438\u043d\u0435\u043b",  // Korvinel
        L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac",  // Ellinika
        L"\u05e2\u05d1\u05e8\u05d9\u05ea",                // Ivrit
    };
    for (const wchar_t* name : candidates) {
        BOOL lossy = FALSE;
        char narrow[64];
        if (::GetACP() == CP_UTF8
            || !::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, narrow, sizeof narrow, nullptr, &lossy)
            || !lossy)
            continue;
        m_name = name;
        wchar_t parent[MAX_PATH];
        const int length = ::MultiByteToWideChar(CP_ACP, 0, m_parent.path().c_str(), -1, parent, MAX_PATH);
        if (length <= 0)
            return;
        std::wstring path = parent + std::wstring(name) + L"\\";
        for (wchar_t& c : path)
            if (c == L'/')
                c = L'\\';
        wchar_t previous[MAX_PATH];
        const DWORD previousLength = ::GetCurrentDirectoryW(MAX_PATH, previous);
        if (previousLength == 0 || previousLength >= MAX_PATH || !::CreateDirectoryW(path.c_str(), nullptr)
            || !::SetCurrentDirectoryW(path.c_str()))
            return;
        m_previous.assign(previous, previousLength);
        m_path = path;
        return;
    }
}

FolderOutsideTheAnsiCodePage::~FolderOutsideTheAnsiCodePage()
{
    // A current directory cannot be removed.
    if (made())
        ::SetCurrentDirectoryW(m_previous.c_str());
}

bool makeReadOnly(const std::string& path)
{
    if (!::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY))
        return false;
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    ::CloseHandle(file);
    return false;
}

bool appendRespectingSharing(const std::string& path, const std::string& bytes)
{
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    const bool appended = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                          put == bytes.size();
    ::CloseHandle(file);
    return appended;
}

}  // namespace corvinel::test
