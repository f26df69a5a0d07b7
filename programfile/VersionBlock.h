#pragma once

#include <cstddef>
#include <string_view>

// The version information block that the Linux build puts into the program
// file, as program files on Linux carry no version information of their own:
// an ELF section named ".corvinel.version" (app/qt/VersionBlock.cpp.in makes
// it from the project version; VersionInfo.h reads it back).
//
// The block, all numbers unsigned and little-endian, byte-aligned:
//
//   offset  size  field
//   0       8     signature "CVNLVER1"
//   8       4     size of the whole block in bytes, header included
//   12      4     number of string tables that follow
//   16      ...   the string tables, one after the other
//
// A string table names the language and code page it is for, as eight
// hexadecimal digits ("040904E4": language 0409, code page 04E4):
//
//   0       4     size of the table in bytes, this field included
//   4       8     name, eight characters, no terminating zero
//   12      4     number of strings that follow
//   16      ...   the strings, one after the other
//
// A string is a key with its value:
//
//   0       2     key size in bytes, its terminating zero included
//   2       2     value size in bytes, its terminating zero included
//   4       ...   the key, then the value, each ending in a zero byte
namespace corvinel {

inline constexpr std::string_view kVersionSectionName = ".corvinel.version";
inline constexpr std::string_view kVersionBlockSignature = "CVNLVER1";
inline constexpr std::size_t kVersionBlockHeaderSize = 16;
inline constexpr std::size_t kVersionTableHeaderSize = 16;
inline constexpr std::size_t kVersionStringHeaderSize = 4;

}  // namespace corvinel
