/*
 * Keeps files as strings in a map from path to bytes, so tests can run without a disk and look at
 * the contents directly. A handle is a number that leads through m_open to a path and a position,
 * and reads and writes find the bytes by that path each time. Changes are counted per path, and
 * stamp reports the count as the modification time. Storage flushes and folder locks take their
 * handles from the same table and numbering.
 */
#include "MemoryFileSystem.h"

#include "textfile/IoError.h"

#include <algorithm>
#include <cerrno>
#include <functional>

namespace corvinel::test {

namespace {
constexpr int kBadHandle = io_code::kHostErrorBase + EBADF;

// Files have no other names here: a file is its name.
FileSystem::FileIdentity identityOf(const std::string& path)
{
    // The same path always gives the same identity, and a renamed file gets that of its new name.
    return {0, std::hash<std::string>()(path)};
}
}  // namespace

MemoryFileSystem::OpenEntry* MemoryFileSystem::entry(Handle handle)
{
    const auto found = m_open.find(handle);
    return found == m_open.end() ? nullptr : &found->second;
}

void MemoryFileSystem::changed(const std::string& path)
{
    // Removing a file does not reset its count, so a file made again under the same name gets a
    // new stamp.
    ++m_changes[path];
}

int MemoryFileSystem::open(const std::string& path, OpenMode mode, Handle& handle)
{
    const bool exists = files.count(path) != 0;
    if (mode == OpenMode::ReadShared && !exists)
        return io_code::kFileNotFound;
    // The modes that keep a file still create a missing one. A missing file opened for reading was
    // turned away above, before a handle was given out.
    if (mode == OpenMode::WriteReplace || !exists) {
        files[path].clear();
        changed(path);
    }
    // Numbers only go up, so a closed handle stays invalid and never means a later file.
    handle = m_nextHandle++;
    m_open[handle] = OpenEntry{path, 0};
    return 0;
}

int MemoryFileSystem::read(Handle handle, char* buffer, std::size_t capacity, std::size_t& count)
{
    count = 0;
    OpenEntry* open = entry(handle);
    if (!open)
        return kBadHandle;
    const std::string& bytes = files[open->path];
    // The smallest of the three wins: with room for 100, a readPiece of 4 and 2 bytes left, 2 are
    // read. At the end of the file count stays 0.
    if (open->position < bytes.size())
        count = std::min({capacity, readPiece, bytes.size() - open->position});
    std::copy_n(bytes.data() + open->position, count, buffer);
    open->position += count;
    return 0;
}

int MemoryFileSystem::write(Handle handle, const char* data, std::size_t size)
{
    OpenEntry* open = entry(handle);
    if (!open)
        return kBadHandle;
    std::string& bytes = files[open->path];
    // Grows the file only as far as needed: 4 bytes written at position 3 of a 5-byte file make it
    // 7 long. Bytes after a shorter write stay.
    if (bytes.size() < open->position + size)
        bytes.resize(open->position + size);
    std::copy_n(data, size, bytes.begin() + static_cast<std::ptrdiff_t>(open->position));
    open->position += size;
    changed(open->path);
    return 0;
}

int MemoryFileSystem::truncate(Handle handle, std::uint64_t size)
{
    OpenEntry* open = entry(handle);
    if (!open)
        return kBadHandle;
    // A larger size fills up with zero bytes. Positions of open handles do not move.
    files[open->path].resize(static_cast<std::size_t>(size));
    changed(open->path);
    return 0;
}

int MemoryFileSystem::stamp(Handle handle, Stamp& stamp)
{
    OpenEntry* open = entry(handle);
    if (!open)
        return kBadHandle;
    stamp = Stamp{};
    stamp.file = identityOf(open->path);
    stamp.size = files[open->path].size();
    // A count instead of a clock, so two writes within the same second still give different
    // stamps.
    stamp.modifiedSeconds = m_changes[open->path];
    return 0;
}

int MemoryFileSystem::flush(Handle handle)
{
    return entry(handle) ? 0 : kBadHandle;
}

int MemoryFileSystem::flushStorage(const std::string&)
{
    return 0;
}

int MemoryFileSystem::close(Handle handle)
{
    return m_open.erase(handle) ? 0 : kBadHandle;
}

bool MemoryFileSystem::fileExists(const std::string& path)
{
    return files.count(path) != 0;
}

int MemoryFileSystem::fileIdentity(const std::string& path, FileIdentity& identity)
{
    if (files.count(path) == 0)
        return io_code::kFileNotFound;
    identity = identityOf(path);
    return 0;
}

int MemoryFileSystem::listFolder(const std::string& folder, const FolderEntryCall& eachName)
{
    // The folder has to end in its separator: "box/" finds "box/a.txt" as "a.txt" and leaves out
    // "box/sub/b.txt", whereas "box" finds neither. The callback must not remove the file it is
    // told of, as the loop still stands on it.
    for (const auto& file : files)
        if (file.first.compare(0, folder.size(), folder) == 0 &&
            file.first.find_first_of("/\\", folder.size()) == std::string::npos)
            eachName(file.first.substr(folder.size()));
    return 0;
}

bool MemoryFileSystem::removeFile(const std::string& path)
{
    return files.erase(path) != 0;
}

int MemoryFileSystem::replaceFile(const std::string& from, const std::string& to)
{
    const auto found = files.find(from);
    if (found == files.end())
        return io_code::kFileNotFound;
    // The bytes are taken out before the old entry goes and the new one is written, so replacing a
    // file by itself keeps its contents.
    std::string bytes = std::move(found->second);
    files.erase(found);
    files[to] = std::move(bytes);
    changed(to);
    return 0;
}

int MemoryFileSystem::moveName(const std::string& from, const std::string& to)
{
    // Unlike replaceFile, an existing target is refused, be it a file or a folder.
    if (files.count(to) != 0 || folders.count(to) != 0)
        return io_code::kFileExists;
    const auto found = files.find(from);
    if (found != files.end()) {
        std::string bytes = std::move(found->second);
        files.erase(found);
        files[to] = std::move(bytes);
        return 0;
    }
    if (folders.erase(from) == 0)
        return io_code::kFileNotFound;
    folders.insert(to);
    const std::string prefix = from + "/";
    // The map is sorted, so the folder's files stand side by side from lower_bound on. The slash
    // in the prefix keeps "box" from taking "boxes/a.txt" along. Moving "old" to "new" turns
    // "old/a.txt" into "new/a.txt".
    for (auto file = files.lower_bound(prefix); file != files.end() && file->first.compare(0, prefix.size(), prefix) == 0;) {
        files[to + "/" + file->first.substr(prefix.size())] = std::move(file->second);
        file = files.erase(file);
    }
    return 0;
}

int MemoryFileSystem::makeHiddenFolder(const std::string& folder)
{
    // Only a file of that name is an error; a folder that is already there counts as success.
    if (files.count(folder) != 0)
        return io_code::kFileExists;
    folders.insert(folder);
    return 0;
}

int MemoryFileSystem::removeFolder(const std::string& folder)
{
    if (folders.count(folder) == 0)
        return io_code::kFileNotFound;
    // One look is enough: if anything lies inside the folder, the first name not before "box/"
    // does.
    const auto inside = files.lower_bound(folder + "/");
    if (inside != files.end() && inside->first.compare(0, folder.size() + 1, folder + "/") == 0)
        return io_code::kAccessDenied;
    folders.erase(folder);
    return 0;
}

}  // namespace corvinel::test

namespace corvinel::test {

int MemoryFileSystem::startStorageFlush(const std::string& folder, Handle& flusher)
{
    // The text only fills the entry; the handle is what stopStorageFlush looks up.
    m_open[m_nextHandle] = OpenEntry{"flush " + folder};
    flusher = m_nextHandle++;
    return 0;
}

int MemoryFileSystem::stopStorageFlush(Handle flusher)
{
    return m_open.erase(flusher) ? 0 : kBadHandle;
}

int MemoryFileSystem::lockFolder(const std::string& folder, Handle& lock)
{
    m_open[m_nextHandle] = OpenEntry{"folder " + folder};
    lock = m_nextHandle++;
    return 0;
}

void MemoryFileSystem::unlockFolder(Handle lock)
{
    // An unknown handle is ignored, as there is no code to return.
    m_open.erase(lock);
}

}  // namespace corvinel::test
