/*
 * Finds the running program's file through /proc, and derives from such a path the error box's
 * title and the version shown in the window's title.
 */
#include "app/ProgramFile.h"
#include "app/VersionInfo.h"

#include <climits>
#include <unistd.h>
#include <vector>

namespace corvinel {

std::string ownProgramPath()
{
    std::vector<char> path(PATH_MAX + 1);
    // readlink writes no terminating zero, so the returned length alone bounds the string.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    return std::string(path.data(), static_cast<std::size_t>(length));
}

std::string applicationTitle(const std::string& programPath)
{
    // For example, /opt/myAPP.1.bin gives myapp: the first dot ends the title, and the first
    // character keeps its case.
    const std::size_t slash = programPath.find_last_of('/');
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
    std::uint32_t handle = 0;
    const std::uint32_t size = GetFileVersionInfoSizeA(programPath.c_str(), &handle);
    // Without a version, FormCreate leaves the design caption in place.
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoA(programPath.c_str(), 0, size, buffer.data()))
        return std::nullopt;
    const std::string key = std::string("StringFileInfo\\040904E4\\") + VersionInfoKeys[2];
    const void* value = nullptr;
    std::uint32_t length = 0;
    if (!VerQueryValueA(buffer.data(), key.c_str(), &value, &length))
        return std::nullopt;
    // Takes exactly length bytes; a zero byte among them does not end the copy.
    return std::string(static_cast<const char*>(value), length);
}

}  // namespace corvinel
