// The program file on Linux: its path from /proc, its version from the block
// the build puts into the ELF file (VersionInfo.h).
#include "programfile/ProgramFile.h"
#include "programfile/ProgramFileHost.h"
#include "programfile/VersionInfo.h"

#include <climits>
#include <cstdint>
#include <unistd.h>

namespace corvinel {

std::string ownProgramPath()
{
    std::vector<char> path(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    // A failed call gives -1; that and an empty target both end as "".
    if (length <= 0)
        return {};
    // readlink writes no terminating zero, so the string is bounded by the length it returned.
    return std::string(path.data(), static_cast<std::size_t>(length));
}

namespace host {

std::string_view folderSeparators()
{
    return "/";
}

std::optional<std::vector<unsigned char>> versionInformation(const std::string& programPath)
{
    std::uint32_t handle = 0;
    const std::uint32_t size = GetFileVersionInfoSizeA(programPath.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> buffer(size);
    // This call reads the file again, so a block that has grown since the size was asked no longer
    // fits the buffer and the call fails.
    if (!GetFileVersionInfoA(programPath.c_str(), 0, size, buffer.data()))
        return std::nullopt;
    return buffer;
}

std::optional<std::string_view> versionValue(const std::vector<unsigned char>& information, const std::string& subBlock)
{
    const void* value = nullptr;
    std::uint32_t length = 0;
    if (!VerQueryValueA(information.data(), subBlock.c_str(), &value, &length) || !value)
        return std::nullopt;
    // The view points into `information` and copies nothing: it is valid only while that vector
    // lives unchanged. Here the length leaves out the terminating zero.
    return std::string_view(static_cast<const char*>(value), length);
}

}  // namespace host

}  // namespace corvinel
