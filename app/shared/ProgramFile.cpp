#include "app/shared/ProgramFile.h"

#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "app/qt/VersionInfo.h"
#include <climits>
#include <unistd.h>
#endif

namespace corvinel {

namespace {

#ifdef _WIN32
// The system's own version calls; a program file carries its version
// information as a resource.
using VersionSize = DWORD;
using ::GetFileVersionInfoA;
using ::GetFileVersionInfoSizeA;
using ::VerQueryValueA;
const char* const kFolderSeparators = "\\/:";
#else
// The same calls over the version block that the build puts into the ELF
// program file (app/qt/VersionInfo.h).
using VersionSize = std::uint32_t;
const char* const kFolderSeparators = "/";
#endif

}  // namespace

std::string ownProgramPath()
{
#ifdef _WIN32
    // A path longer than the buffer is cut short by the system; the loop
    // grows the buffer until it holds the whole path.
    std::vector<char> path(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
            return std::string(path.data(), length);
        path.resize(path.size() * 2);
    }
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
    VersionSize handle = 0;
    const VersionSize size = GetFileVersionInfoSizeA(programPath.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoA(programPath.c_str(), 0, size, buffer.data()))
        return std::nullopt;
    const std::string key = std::string("StringFileInfo\\040904E4\\") + VersionInfoKeys[2];
#ifdef _WIN32
    void* value = nullptr;
    UINT length = 0;
#else
    const void* value = nullptr;
    std::uint32_t length = 0;
#endif
    if (!VerQueryValueA(buffer.data(), key.c_str(), &value, &length) || !value)
        return std::nullopt;
    // Windows counts the terminating zero of a string value in its length;
    // the value is the zero-terminated string found.
    return std::string(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), length));
}

}  // namespace corvinel
