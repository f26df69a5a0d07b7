#include "app/shared/ProgramFile.h"

#include <cstring>
#include <vector>

#ifdef _WIN32
#include "textfile/WindowsNames.h"
#include <windows.h>
#else
#include "app/qt/VersionInfo.h"
#include <climits>
#include <unistd.h>
#endif

namespace corvinel {

namespace {

#ifdef _WIN32
const char* const kFolderSeparators = "\\/:";

// The program's own file as the system names it, whole. A path longer than
// the buffer is cut short by the system; the loop grows the buffer until it
// holds the whole path.
std::wstring ownProgramFileName()
{
    std::vector<wchar_t> path(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
            return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
}

// The name the system opens for `programPath`. The path of the program's own
// file that ownProgramPath() gives has "?" for the characters the ANSI code
// page lacks (a per-user install under a user name in Cyrillic on a Western
// system): it stands for the file it came from, named whole. Any other path
// is bytes in the ANSI code page, as the "A" calls take them.
std::wstring systemFileName(const std::string& programPath)
{
    const std::wstring own = ownProgramFileName();
    if (!own.empty() && programPath == lossyAnsiFileName(own))
        return own;
    return wideFileName(programPath);
}

// The version information of the file: the system's own calls, as a program
// file carries it as a resource.
std::optional<std::vector<unsigned char>> versionInformation(const std::string& programPath)
{
    const std::wstring fileName = systemFileName(programPath);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoW(fileName.c_str(), 0, size, buffer.data()))
        return std::nullopt;
    return buffer;
}
#else
const char* const kFolderSeparators = "/";

// The same calls over the version block that the build puts into the ELF
// program file (app/qt/VersionInfo.h).
std::optional<std::vector<unsigned char>> versionInformation(const std::string& programPath)
{
    std::uint32_t handle = 0;
    const std::uint32_t size = GetFileVersionInfoSizeA(programPath.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoA(programPath.c_str(), 0, size, buffer.data()))
        return std::nullopt;
    return buffer;
}
#endif

}  // namespace

std::string ownProgramPath()
{
#ifdef _WIN32
    // In the ANSI code page, as every name of the program; the version is
    // still read from the file it names (systemFileName).
    return lossyAnsiFileName(ownProgramFileName());
#else
    std::vector<char> path(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    return std::string(path.data(), static_cast<std::size_t>(length));
#endif
}

std::string applicationTitle(const std::string& programPath)
{
    const std::size_t slash = programPath.find_last_of(kFolderSeparators);
    std::string title = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    title = title.substr(0, title.find('.'));
    // Letters of the ASCII range only: the same title whatever the locale.
    for (std::size_t i = 1; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = static_cast<char>(title[i] - 'A' + 'a');
    return title;
}

std::optional<std::string> programFileVersion(const std::string& programPath)
{
    std::optional<std::vector<unsigned char>> buffer = versionInformation(programPath);
    if (!buffer)
        return std::nullopt;
    const std::string key = std::string("StringFileInfo\\040904E4\\") + VersionInfoKeys[2];
#ifdef _WIN32
    void* value = nullptr;
    UINT length = 0;
#else
    const void* value = nullptr;
    std::uint32_t length = 0;
#endif
    if (!VerQueryValueA(buffer->data(), key.c_str(), &value, &length) || !value)
        return std::nullopt;
    // Windows counts the terminating zero of a string value in its length;
    // the value is the zero-terminated string found.
    return std::string(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), length));
}

}  // namespace corvinel
