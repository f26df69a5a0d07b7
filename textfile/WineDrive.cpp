#include "textfile/WineDrive.h"

#include <cerrno>
#include <vector>
#include <pwd.h>
#include <unistd.h>

namespace corvinel {

namespace {

std::string withSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The letter in lower case when `c` is an ASCII letter; 0 otherwise.
char driveLetter(char c)
{
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'z' ? lower : 0;
}

}  // namespace

bool startsWithDriveLetter(const std::string& name)
{
    return name.size() >= 2 && driveLetter(name[0]) != 0 && name[1] == ':';
}

std::optional<std::string> hostPathOf(const std::string& name, const std::string& homeFolder)
{
    if (name.find('\0') != std::string::npos)
        return std::nullopt;
    if (!startsWithDriveLetter(name))
        return withSlashes(name);
    if (name.size() < 3 || !isSeparator(name[2]) || homeFolder.empty() || homeFolder.front() != '/')
        return std::nullopt;
    return homeFolder + "/.wine/dosdevices/" + driveLetter(name[0]) + ":" + withSlashes(name.substr(2));
}

std::string formedNameOf(const std::string& hostPath)
{
    return startsWithDriveLetter(hostPath) ? "./" + hostPath : hostPath;
}

std::string homeFolderOfUser()
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

}  // namespace corvinel
