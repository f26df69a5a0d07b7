#pragma once

#include "textfile/FileSystem.h"
#include "textfile/ForwardingFileSystem.h"
#include "textfile/IoError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvinel::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder();
    // A fresh folder inside `parent` (a folder ending with its separator).
    explicit TempFolder(const std::string& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing "/", ready for file names to be appended.
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
void appendFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder);

// True in the build with AddressSanitizer and UndefinedBehaviorSanitizer. Their
// runtime needs free file descriptors of its own (it tests whether memory can
// be read through a pipe), so a process that has used up its descriptors
// cannot be checked faithfully there.
#ifdef CORVINEL_SANITIZED_BUILD
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Runs `action` and returns the code of the IoError it throws, or 0 when it
// succeeds.
int ioErrorCodeOf(const std::function<void()>& action);

#ifndef _WIN32
// Runs `body` in a forked child and returns what it returns (0 to 255), or
// -1 when the child died.
int runInChild(const std::function<int()>& body);

// In the calling process: gives up the powers that let root pass over file
// permissions, so that permission bits refuse access as they would to an
// ordinary user. Returns false when that could not be done.
bool dropFileAccessPowers();
#endif

// Appends `bytes` to a file as a program that respects file sharing would:
// only when nobody holds the file for reading or writing. False when refused.
bool appendRespectingSharing(const std::string& path, const std::string& bytes);

#ifdef _WIN32
// Gives a file the read-only attribute; true when the system then refuses to
// open it for writing. Wine running as root lets root write it all the same.
bool makeReadOnly(const std::string& path);
inline constexpr const char* kReadOnlyIgnored = "Wine running as root writes a read-only file all the same";

// A fresh folder whose name holds letters that the system's ANSI code page
// lacks (Cyrillic on a Western system, as for a user so named), so that the
// "A" calls that give a name back turn them into "?". While it lives it is
// the current directory, the one before afterwards. Where the code page has
// every letter (UTF-8) there is no such name.
class FolderOutsideTheAnsiCodePage {
public:
    FolderOutsideTheAnsiCodePage();
    ~FolderOutsideTheAnsiCodePage();
    FolderOutsideTheAnsiCodePage(const FolderOutsideTheAnsiCodePage&) = delete;
    FolderOutsideTheAnsiCodePage& operator=(const FolderOutsideTheAnsiCodePage&) = delete;

    // The folder's own name, or "" where the code page has every letter.
    const std::wstring& name() const { return m_name; }
    // Whether it was made and is the current directory.
    bool made() const { return !m_path.empty(); }
    // Its full name with a trailing backslash, in wide characters.
    const std::wstring& path() const { return m_path; }

private:
    TempFolder m_parent;
    std::wstring m_name;
    std::wstring m_path;
    std::wstring m_previous;
};
#endif

// Makes `link` a symbolic link to `target` as the host makes them: with the
// system's own call, or, under Wine, which makes none of its own and shows
// the host's links as plain files, a link of the host (Linux) made by its own
// ln. False where neither can be made.
bool makeHostSymbolicLink(const std::string& target, const std::string& link);

// Another process that holds something until destroyed, as another program
// would: a file it writes (exclusive; others may read) or reads (shared;
// others may read too); or, made by holdingFolder(), a folder held as another
// copy of this program holds it; or, made by sharingDeletion() (Windows
// only), a file it reads (or only looks at the attributes of) while letting
// others read, write and delete it, as an indexer, a virus scanner or a
// sending tool does.
class LockHoldingChild {
public:
    LockHoldingChild(const std::string& path, bool exclusive);
    static std::unique_ptr<LockHoldingChild> holdingFolder(const std::string& folder);
#ifdef _WIN32
    static std::unique_ptr<LockHoldingChild> sharingDeletion(const std::string& path, bool attributesOnly = false);
#endif
    ~LockHoldingChild();
    LockHoldingChild(const LockHoldingChild&) = delete;
    LockHoldingChild& operator=(const LockHoldingChild&) = delete;
    bool holding() const { return m_holding; }

private:
    enum class Hold { WritingFile, ReadingFile, Folder, SharingDeletion, AttributesSharingDeletion };
    LockHoldingChild(Hold hold, const std::string& path);

    // The process and the end of the pipe whose closing lets it go, as the
    // platform names them.
    std::intptr_t m_process = -1;
    std::intptr_t m_release = -1;
    bool m_holding = false;
};

// The one forwarding base, under the name the tests have always used.
using ForwardingFileSystem = corvinel::ForwardingFileSystem;

}  // namespace corvinel::test
