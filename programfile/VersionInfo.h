#pragma once

#include "programfile/VersionBlock.h"

#include <cstdint>

// Version information of a Linux program file, asked for with the three
// calls Windows has for it: how big it is, a copy of it, and one value out of
// the copy. They find the block of VersionBlock.h by reading the file's ELF
// section headers. Only ELF files of the machine's own byte order are read;
// any other file has no version information.
//
// Every size is checked against the room that holds it: a block whose sizes
// do not fit counts as no version information at all, so a damaged or crafted
// file can never make a query read outside its copy.
namespace corvinel {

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
