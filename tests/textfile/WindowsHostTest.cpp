// The host layer on Windows, on what only Windows has: share modes, file
// attributes, hard and symbolic links made by the system's own calls, pipes
// and devices. Built for Windows only; the rules are those of the POSIX layer.
#include "TestSupport.h"
#include "textfile/FileSystem.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"
#include "textfile/SaveFile.h"
#include "textfile/TextWriter.h"

#include <gtest/gtest.h>

#include <cctype>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>

namespace corvinel {
namespace {

using test::TempFolder;
using Mode = FileSystem::OpenMode;

int openCode(const std::string& path, Mode mode)
{
    OpenFile file(systemFileSystem());
    return test::ioErrorCodeOf([&] { file.open(path, mode); });
}

void writeReport(const std::string& path, const std::string& line)
{
    TextWriter writer;
    writer.open(path);
    writer.writeLine(line);
    writer.close();
}

TEST(WindowsHost, AHardLinkAtTheNameIsReplacedNotWrittenThrough)
{
    TempFolder inside;
    TempFolder elsewhere;
    test::writeFile(elsewhere / "precious.txt", "precious\n");
    const std::string at = inside / "_spamcop_1.scx";
    ASSERT_TRUE(::CreateHardLinkA(at.c_str(), (elsewhere / "precious.txt").c_str(), nullptr));

    writeReport(at, "new report");

    EXPECT_EQ(test::readFile(at), "new report\r\n");
    EXPECT_EQ(test::readFile(elsewhere / "precious.txt"), "precious\n");
    const HANDLE file = ::CreateFileA(at.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info {};
    ASSERT_TRUE(::GetFileInformationByHandle(file, &info));
    ::CloseHandle(file);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
}

TEST(WindowsHost, ASymbolicLinkAtTheNameIsReplacedNotWrittenThrough)
{
    TempFolder inside;
    TempFolder elsewhere;
    test::writeFile(elsewhere / "precious.txt", "precious\n");
    const std::string at = inside / "_spamcop_1.scx";
    // Under Wine a link of the host (Linux), which Wine shows as a plain file.
    if (!test::makeHostSymbolicLink(elsewhere / "precious.txt", at))
        GTEST_SKIP() << "this system makes no symbolic link here (Windows asks for a privilege or developer mode)";

    writeReport(at, "new report");

    EXPECT_EQ(test::readFile(at), "new report\r\n");
    EXPECT_EQ(test::readFile(elsewhere / "precious.txt"), "precious\n");
    EXPECT_EQ(::GetFileAttributesA(at.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

// Two names of one file, in folders reached through two drives (under Wine:
// a folder in drive C: of the prefix, one beside this test program through
// Z:, both on the build's file system), have one identity; another file has
// another.
TEST(WindowsHost, TwoNamesOfOneFileThroughTwoDrivesHaveOneIdentity)
{
    char self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string program(self, length);
    TempFolder onDriveC("C:\\");
    TempFolder besideTheProgram(program.substr(0, program.find_last_of("\\/") + 1));
    if (::toupper(besideTheProgram.path()[0]) == 'C')
        GTEST_SKIP() << "this program lies on drive C: itself";
    const std::string report = besideTheProgram / "_spamcop_150.scx";
    const std::string toc = onDriveC / "_spam.toc";
    test::writeFile(report, "old report\r\n");
    test::writeFile(onDriveC / "_spam.mbx", "From ???@???\r\n");
    if (!::CreateHardLinkA(toc.c_str(), report.c_str(), nullptr))
        GTEST_SKIP() << "the two folders lie on two file systems here (" << ::GetLastError() << ")";

    FileSystem& host = systemFileSystem();
    FileSystem::FileIdentity ofToc;
    FileSystem::FileIdentity ofReport;
    FileSystem::FileIdentity ofMailbox;
    ASSERT_EQ(host.fileIdentity(toc, ofToc), 0);
    ASSERT_EQ(host.fileIdentity(report, ofReport), 0);
    ASSERT_EQ(host.fileIdentity(onDriveC / "_spam.mbx", ofMailbox), 0);
    EXPECT_EQ(ofToc, ofReport);
    EXPECT_NE(ofToc, ofMailbox);
    // An open file's stamp names the same file.
    OpenFile opened(host);
    opened.open(report, Mode::ReadShared);
    EXPECT_EQ(opened.stamp().file, ofToc);
}

// A pipe or a device is no file to read, empty or write: refused with kAccessDenied at
// once, without waiting for the other end.
TEST(WindowsHost, APipeOrADeviceIsRefusedWith5AtOnce)
{
    const std::string pipeName = "\\\\.\\pipe\\corvinel-test-" + std::to_string(::GetCurrentProcessId());
    for (Mode mode : {Mode::ReadShared, Mode::WriteKeep, Mode::RecordKeep, Mode::WriteReplace}) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
        // A pipe waiting for a peer, one for each open.
        const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                               PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
        EXPECT_EQ(openCode(pipeName, mode), io_code::kAccessDenied);
        ::CloseHandle(pipe);
        EXPECT_EQ(openCode("NUL", mode), io_code::kAccessDenied);
    }
}

// Every refusal carries the system's own code unchanged, and the error value
// keeps the file and the system's code.
TEST(WindowsHost, RefusalsCarryTheSystemsOwnCode)
{
    TempFolder folder;
    struct Case {
        const char* what;
        std::string path;
        Mode mode;
        int code;
    };
    const Case cases[] = {
        {"missing file", folder / "missing.mbx", Mode::ReadShared, ERROR_FILE_NOT_FOUND},
        {"missing folder", folder / "missing\\_spam.mbx", Mode::ReadShared, ERROR_PATH_NOT_FOUND},
        {"report in a missing folder", folder / "missing\\_spamcop_1.scx", Mode::WriteReplace, ERROR_PATH_NOT_FOUND},
        {"name too long", folder / std::string(300, 'n'), Mode::WriteReplace, ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            OpenFile file(systemFileSystem());
            file.open(c.path, c.mode);
            ADD_FAILURE() << "opened";
        } catch (const IoError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.file(), c.path);
            EXPECT_EQ(error.hostError(), c.code);
        }
    }
}

TEST(WindowsHost, AReadOnlyFileIsNeitherEmptiedNorReplaced)
{
    TempFolder folder;
    const std::string path = folder / "_spam.mbx";
    test::writeFile(path, "From ???@???\r\n");
    const bool refused = test::makeReadOnly(path);
    const int keepCode = refused ? openCode(path, Mode::WriteKeep) : 0;
    const int replaceCode = refused ? openCode(path, Mode::WriteReplace) : 0;
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!refused)
        GTEST_SKIP() << test::kReadOnlyIgnored;
    EXPECT_EQ(keepCode, ERROR_ACCESS_DENIED);
    EXPECT_EQ(replaceCode, ERROR_ACCESS_DENIED);
    EXPECT_EQ(test::readFile(path), "From ???@???\r\n");
}

// A move gives the name free at once, also while another program holds the
// file and lets it be deleted, where a deletion would only mark the file to
// go when that program lets go: a file made under the name is a new one and
// stays, and the moved file keeps its bytes under its new name. A file held
// without deletion shared keeps its name and bytes (kSharingViolation), and
// a name taken at the other end is refused (kFileExists) with both files
// left as they were.
TEST(WindowsHost, AMoveGivesTheNameFreeAtOnceOrKeepsTheFile)
{
    enum class Holder { None, SharingDeletion, Reading, ReadOnly, TakenThere };
    struct Row {
        Holder holder;
        const char* name;
        int code;
    };
    const Row rows[] = {
        {Holder::None, "not held", 0},
        {Holder::SharingDeletion, "held, deletion shared", 0},
        {Holder::Reading, "held, deletion not shared", ERROR_SHARING_VIOLATION},
        {Holder::ReadOnly, "read-only", 0},
        {Holder::TakenThere, "the name it goes to taken", io_code::kFileExists},
    };
    for (const auto& [holder, name, code] : rows) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const std::string path = folder / "_spamcop_1.scx";
        const std::string kept = folder / ".kept";
        const std::string there = kept + "\\_spamcop_1.scx";
        test::writeFile(path, "old report");
        ASSERT_EQ(systemFileSystem().makeHiddenFolder(kept), 0);
        EXPECT_NE(::GetFileAttributesA(kept.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
        if (holder == Holder::TakenThere)
            test::writeFile(there, "kept before");
        std::unique_ptr<test::LockHoldingChild> otherProgram;
        if (holder == Holder::SharingDeletion)
            otherProgram = test::LockHoldingChild::sharingDeletion(path);
        else if (holder == Holder::Reading)
            otherProgram = std::make_unique<test::LockHoldingChild>(path, false);
        if (otherProgram) {
            ASSERT_TRUE(otherProgram->holding());
        }
        if (holder == Holder::ReadOnly)
            test::makeReadOnly(path);

        EXPECT_EQ(systemFileSystem().moveName(path, there), code);
        EXPECT_EQ(systemFileSystem().fileExists(path), code != 0);
        if (code == 0)
            test::writeFile(path, "new report");
        otherProgram.reset();
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::SetFileAttributesA(there.c_str(), FILE_ATTRIBUTE_NORMAL);

        EXPECT_EQ(test::folderEntries(folder.path()), (std::vector<std::string>{".kept", "_spamcop_1.scx"}));
        EXPECT_EQ(test::readFile(path), code == 0 ? "new report" : "old report");
        if (holder == Holder::TakenThere)
            EXPECT_EQ(test::readFile(there), "kept before");
        else if (code == 0)
            EXPECT_EQ(test::readFile(there), "old report");
        else
            EXPECT_FALSE(test::fileExists(there));
    }
}

// The settings save: the new file takes the place of the old one with the
// old one's attributes; a read-only old file is refused (kAccessDenied) and kept.
TEST(WindowsHost, ASaveKeepsTheAttributesOfTheOldFileAndARefusedOneKeepsTheFile)
{
    TempFolder folder;
    const std::string path = folder / "Corvinel.ini";
    test::writeFile(path, "old\r\nold\r\n");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    {
        SaveFile save(systemFileSystem());
        save.open(path);
        save.writeLine("new");
        save.commit();
    }
    EXPECT_EQ(test::readFile(path), "new\r\n");
    EXPECT_NE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    if (!test::makeReadOnly(path)) {
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "the refused save: " << test::kReadOnlyIgnored;
    }
    const int code = test::ioErrorCodeOf([&] {
        SaveFile save(systemFileSystem());
        save.open(path);
        save.writeLine("newer");
        save.commit();
    });
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(code, io_code::kAccessDenied);
    EXPECT_EQ(test::readFile(path), "new\r\n");
    EXPECT_EQ(test::folderEntries(folder.path()), std::vector<std::string>{"Corvinel.ini"});
}

// Started in a folder whose name the ANSI code page cannot write (a user
// named in Cyrillic on a Western system): a report in a folder named relative
// to it is written there, and the settings save replaces the file there.
TEST(WindowsHost, NamesRelativeToACurrentFolderOutsideTheAnsiCodePageStayInIt)
{
    const test::FolderOutsideTheAnsiCodePage folder;
    if (folder.name().empty())
        GTEST_SKIP() << "code page " << ::GetACP() << " has every letter";
    ASSERT_TRUE(folder.made());
    ASSERT_TRUE(::CreateDirectoryA("reports", nullptr));
    writeReport("reports\\_spamcop_1.scx", "report");
    test::writeFile("Corvinel.ini", "old\r\n");
    {
        SaveFile save(systemFileSystem());
        save.open("Corvinel.ini");
        save.writeLine("reports\\");
        save.commit();
    }
    EXPECT_EQ(test::readFile("Corvinel.ini"), "reports\\\r\n");
    EXPECT_EQ(test::readFile("reports\\_spamcop_1.scx"), "report\r\n");
    EXPECT_FALSE(test::fileExists("Corvinel.ini.new"));
    EXPECT_NE(::GetFileAttributesW((folder.path() + L"Corvinel.ini").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace corvinel
