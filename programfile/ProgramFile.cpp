#include "programfile/ProgramFile.h"

#include "programfile/ProgramFileHost.h"

#include <cstring>

namespace corvinel {

std::string applicationTitle(const std::string& programPath)
{
    const std::size_t slash = programPath.find_last_of(host::folderSeparators());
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
    const std::optional<std::vector<unsigned char>> information = host::versionInformation(programPath);
    if (!information)
        return std::nullopt;
    const std::string key = std::string("StringFileInfo\\040904E4\\") + VersionInfoKeys[2];
    const std::optional<std::string_view> value = host::versionValue(*information, key);
    if (!value)
        return std::nullopt;
    // Windows counts the terminating zero of a string value in its length;
    // the value is the zero-terminated string found.
    return std::string(value->data(), strnlen(value->data(), value->size()));
}

}  // namespace corvinel
