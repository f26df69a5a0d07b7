// Holds a file as another program would, for the tests on Windows:
//
//   hold_file write <path>   open for writing, others may read (a program writing it)
//   hold_file read <path>    open for reading, others may read (a program reading it)
//   hold_file folder <path>  hold a folder as another copy of Corvinel does
//   hold_file shared <path>  open for reading, others may read, write and
//                            delete it (an indexer, a virus scanner)
//   hold_file attributes <path>  open for its attributes alone, others may
//                            read, write and delete it
//
// Writes "y" to its standard output once it holds the file ("n" when it could
// not), then holds it until its standard input is closed.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "textfile/FileSystem.h"

#include <cstring>

int main(int argc, char** argv)
{
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD count = 0;
    if (argc != 3) {
        ::WriteFile(out, "n", 1, &count, nullptr);
        return 2;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    corvinel::FileSystem::Handle folder = corvinel::FileSystem::kNoHandle;
    if (std::strcmp(argv[1], "folder") == 0) {
        if (corvinel::systemFileSystem().lockFolder(argv[2], folder) != 0)
            folder = corvinel::FileSystem::kNoHandle;
    } else if (std::strcmp(argv[1], "shared") == 0 || std::strcmp(argv[1], "attributes") == 0) {
        const DWORD access = std::strcmp(argv[1], "shared") == 0 ? GENERIC_READ : FILE_READ_ATTRIBUTES;
        file = ::CreateFileA(argv[2], access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        const bool writing = std::strcmp(argv[1], "write") == 0;
        file = ::CreateFileA(argv[2], writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    const bool holding = file != INVALID_HANDLE_VALUE || folder != corvinel::FileSystem::kNoHandle;
    ::WriteFile(out, holding ? "y" : "n", 1, &count, nullptr);
    char ignored;
    while (::ReadFile(in, &ignored, 1, &count, nullptr) && count > 0) {
    }
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    if (folder != corvinel::FileSystem::kNoHandle)
        corvinel::systemFileSystem().unlockFolder(folder);
    return holding ? 0 : 1;
}
