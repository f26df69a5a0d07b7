// The program file on Windows: its path from the module's file name, its
// version from the version resource, read with the system's own calls.
#include "programfile/ProgramFile.h"
#include "programfile/ProgramFileHost.h"

#include "textfile/WindowsNames.h"

#include <windows.h>

namespace corvinel {

namespace {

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

}  // namespace

std::string ownProgramPath()
{
    // In the ANSI code page, as every name of the program; the version is
    // still read from the file it names (systemFileName).
    return lossyAnsiFileName(ownProgramFileName());
}

namespace host {

std::string_view folderSeparators()
{
    return "\\/:";
}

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

std::optional<std::string_view> versionValue(const std::vector<unsigned char>& information, const std::string& subBlock)
{
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(information.data(), subBlock.c_str(), &value, &length) || !value)
        return std::nullopt;
    return std::string_view(static_cast<const char*>(value), length);
}

}  // namespace host

}  // namespace corvinel
