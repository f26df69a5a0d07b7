#pragma once

#include "MemoryFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvinel::test {

// Stops the fuzz run at a broken property; libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// A fuzz input of at least one byte: the first sets how many bytes one read of
// `fileSystem` hands back (0: as many as asked), so that line ends fall on
// every buffer boundary; the rest, returned, is the content of the file.
inline std::string takeFileContent(const std::uint8_t* data, std::size_t size, MemoryFileSystem& fileSystem)
{
    if (data[0] != 0)
        fileSystem.readPiece = data[0];
    return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
}

}  // namespace corvinel::test
