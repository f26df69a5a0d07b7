#include "textfile/FileSystem.h"

namespace corvinel {

bool FileSystem::Stamp::operator==(const Stamp& other) const
{
    return file == other.file && size == other.size &&
           modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
}

std::string folderOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace corvinel
