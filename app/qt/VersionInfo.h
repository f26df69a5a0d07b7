#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Version information of a program file, asked for with three calls: how big
// it is, a copy of it, and one value out of the copy.
//
// Program files on Linux carry no version information of their own, so the
// build puts a block of it into the executable: an ELF section named
// ".corvinel.version" (see VersionBlock.cpp.in), which these calls find by
// reading the file's ELF section headers. Only ELF files of the machine's own
// byte order are read; any other file has no version information.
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
//
// Every size is checked against the room that holds it: a block whose sizes
// do not fit counts as no version information at all, so a damaged or crafted
// file can never make a query read outside its copy.
namespace corvinel {

inline constexpr std::string_view kVersionSectionName = ".corvinel.version";
inline constexpr std::string_view kVersionBlockSignature = "CVNLVER1";
inline constexpr std::size_t kVersionBlockHeaderSize = 16;
inline constexpr std::size_t kVersionTableHeaderSize = 16;
inline constexpr std::size_t kVersionStringHeaderSize = 4;

// The size in bytes of the version information of the file `fileName`, or 0
// when the file cannot be read, is no ELF file of this machine's byte order,
// has no ".corvinel.version" section, or holds no well-formed block there.
// `handle` (which may be null) is set to 0; it exists for the call that
// follows.
std::uint32_t GetFileVersionInfoSizeA(const char* fileName, std::uint32_t* handle);

// Copies the version information of `fileName` into `data`, which holds
// `size` bytes. `handle` is ignored (pass 0). Returns false, leaving `data`
// unchanged, when the file has none (as above) or when it is larger than
// `size`, so that a copy is always whole.
bool GetFileVersionInfoA(const char* fileName, std::uint32_t handle, std::uint32_t size, void* data);

// Looks up a value in a copy made by GetFileVersionInfoA. `subBlock` is
// "StringFileInfo\<table>\<key>", with or without a leading "\", for example
// "StringFileInfo\040904E4\FileVersion"; table name and key are matched
// exactly. On success points `buffer` at the zero-terminated value inside
// `block`, sets `length` to its size in bytes without the zero and returns
// true; returns false when the table or the key is not there or the block is
// not well formed.
bool VerQueryValueA(const void* block, const char* subBlock, const void** buffer, std::uint32_t* length);

}  // namespace corvinel
