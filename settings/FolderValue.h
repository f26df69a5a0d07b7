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

// The folder value a text stands for: one line, what stands before the
// text's first CR or LF (the settings file holds each folder as one line, so
// a line break would end the folder there and move the next folder down),
// then at most its first kFolderValueMaxLength bytes.
inline std::string toFolderValue(std::string_view text)
{
    return std::string(text.substr(0, text.find_first_of("\r\n")).substr(0, kFolderValueMaxLength));
}

}  // namespace corvinel
