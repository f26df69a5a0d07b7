#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvinel {

// A folder as the user typed it, to which file names are appended as they
// are: it must end with the folder separator, none is ever added, and an
// empty value names files in the current directory. It holds at most this
// many characters; longer input is cut.
inline constexpr std::size_t kFolderValueMaxLength = 255;

inline std::string toFolderValue(std::string_view text)
{
    return std::string(text.substr(0, kFolderValueMaxLength));
}

}  // namespace corvinel

