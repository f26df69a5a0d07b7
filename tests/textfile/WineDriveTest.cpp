#include "TestSupport.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"
#include "textfile/PosixFileSystem.h"
#include "textfile/TextWriter.h"
#include "textfile/WineDrive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvinel {
namespace {

using test::TempFolder;
using namespace std::string_literals;

struct HostPathCase {
    const char* name;
    std::string formedName;
    std::string homeFolder;
    std::optional<std::string> hostPath;  // none: the name names no file
    friend void PrintTo(const HostPathCase& c, std::ostream* out) { *out << c.name; }
};

class HostPaths : public testing::TestWithParam<HostPathCase> {};

TEST_P(HostPaths, AreMadeFromTheNameAndTheHomeFolderAlone)
{
    const HostPathCase& c = GetParam();
    EXPECT_EQ(hostPathOf(c.formedName, c.homeFolder), c.hostPath);
}

const std::string kHome = "/home/user";
const std::string kDriveC = kHome + "/.wine/dosdevices/c:";

INSTANTIATE_TEST_SUITE_P(
    WineDrive, HostPaths,
    testing::ValuesIn(std::vector<HostPathCase>{
        {"PlainPath", "mail/_spam.mbx", kHome, "mail/_spam.mbx"},
        {"BackslashesBecomeSlashes", "mail\\reports\\_spamcop_1.scx", kHome, "mail/reports/_spamcop_1.scx"},
        {"PlainPathNeedsNoHome", "/var/mail/_spam.mbx", "", "/var/mail/_spam.mbx"},
        {"DriveWithBackslashes", "C:\\Eudora\\_spam.mbx", kHome, kDriveC + "/Eudora/_spam.mbx"},
        {"LowerCaseDriveWithSlashes", "c:/Eudora/_spam.mbx", kHome, kDriveC + "/Eudora/_spam.mbx"},
        {"RestOfTheNameKeepsItsCase", "D:\\MAIL\\", kHome, kHome + "/.wine/dosdevices/d:/MAIL/"},
        {"DriveRoot", "C:\\", kHome, kDriveC + "/"},
        {"NoSeparatorAfterTheColon", "C:_spam.mbx", kHome, std::nullopt},
        {"RawDeviceName", "C::\\Eudora", kHome, std::nullopt},
        {"DriveAlone", "C:", kHome, std::nullopt},
        {"NoHomeFolder", "C:\\Eudora\\_spam.mbx", "", std::nullopt},
        {"RelativeHomeFolder", "C:\\Eudora\\_spam.mbx", "relative/home", std::nullopt},
        {"DigitIsNoDriveLetter", "1:\\_spam.mbx", kHome, "1:/_spam.mbx"},
        {"NonAsciiByteIsNoDriveLetter", "\xC3:\\_spam.mbx", kHome, "\xC3:/_spam.mbx"},
        {"NulInAPlainName", "_spam.mbx\0.toc"s, kHome, std::nullopt},
        {"NulInADriveName", "C:\\_spam\0.mbx"s, kHome, std::nullopt},
    }),
    [](const testing::TestParamInfo<HostPathCase>& testCase) { return testCase.param.name; });

TEST(WineDrive, AHostPathThatReadsAsADriveNameIsFormedAsAPathHere)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/home/user/_spam.mbx", "/home/user/_spam.mbx"},
        {"reports/_spamcop_1.scx", "reports/_spamcop_1.scx"},
        {"C:/Eudora/_spam.mbx", "./C:/Eudora/_spam.mbx"},
        {"c:_spam.mbx", "./c:_spam.mbx"},
        {"1:_spam.mbx", "1:_spam.mbx"},
    };
    for (const auto& [hostPath, formedName] : cases) {
        SCOPED_TRACE(hostPath);
        EXPECT_EQ(formedNameOf(hostPath), formedName);
        // Formed so, it is read as the same plain path again, not as a drive.
        EXPECT_EQ(hostPathOf(formedName, kHome), formedName);
    }
}

// A home folder holding a default Wine prefix as Wine lays it out: drive C:
// is a link to the prefix's drive_c, drive D: a link to a folder elsewhere.
struct FakeHome {
    TempFolder home;
    TempFolder elsewhere;
    std::unique_ptr<FileSystem> host = makePosixFileSystem([this] { return home.path(); });

    FakeHome()
    {
        for (const char* folder : {".wine", ".wine/dosdevices", ".wine/drive_c", ".wine/drive_c/Eudora"})
            ::mkdir((home / folder).c_str(), 0777);
        EXPECT_EQ(::symlink("../drive_c", (home / ".wine/dosdevices/c:").c_str()), 0);
        EXPECT_EQ(::symlink(elsewhere.path().c_str(), (home / ".wine/dosdevices/d:").c_str()), 0);
        test::writeFile(home / ".wine/drive_c/Eudora/_spam.mbx", "in drive C");
        test::writeFile(elsewhere / "_spam.mbx", "in drive D");
    }
};

// The code of opening `name` for reading on `host`, and what it read.
std::pair<int, std::string> openAndRead(FileSystem& host, const std::string& name)
{
    OpenFile file(host);
    char buffer[64];
    std::size_t count = 0;
    const int code = test::ioErrorCodeOf([&] {
        file.open(name, FileSystem::OpenMode::ReadShared);
        count = file.read(buffer, sizeof buffer);
        file.close();
    });
    return {code, std::string(buffer, count)};
}

struct DriveNameCase {
    const char* name;
    std::string path;
    int code;
    std::string contents;  // what the file found holds, when code is 0
    friend void PrintTo(const DriveNameCase& c, std::ostream* out) { *out << c.name; }
};

class DriveNames : public testing::TestWithParam<DriveNameCase> {};

TEST_P(DriveNames, LeadIntoTheDefaultWinePrefix)
{
    FakeHome fake;
    const DriveNameCase& c = GetParam();
    EXPECT_EQ(openAndRead(*fake.host, c.path), std::make_pair(c.code, c.contents));
    EXPECT_EQ(fake.host->fileExists(c.path), c.code == 0);
}

INSTANTIATE_TEST_SUITE_P(
    WineDrive, DriveNames,
    testing::ValuesIn(std::vector<DriveNameCase>{
        {"Backslashes", "C:\\Eudora\\_spam.mbx", 0, "in drive C"},
        {"Slashes", "C:/Eudora/_spam.mbx", 0, "in drive C"},
        {"LowerCaseLetterMixedSeparators", "c:\\Eudora/_spam.mbx", 0, "in drive C"},
        {"AnotherDrive", "D:\\_spam.mbx", 0, "in drive D"},
        {"FolderOnlyInAnotherCase", "C:\\EUDORA\\_spam.mbx", io_code::kInvalidFilename, ""},
        {"MissingFile", "C:\\Eudora\\_spam.toc", io_code::kFileNotFound, ""},
        {"MissingFolder", "C:\\Mail\\_spam.mbx", io_code::kInvalidFilename, ""},
        {"MissingDrive", "E:\\Eudora\\_spam.mbx", io_code::kInvalidFilename, ""},
        {"NoSeparatorAfterTheColon", "C:Eudora\\_spam.mbx", io_code::kInvalidFilename, ""},
        {"RawDeviceName", "C::\\Eudora\\_spam.mbx", io_code::kInvalidFilename, ""},
        {"DriveAlone", "C:", io_code::kInvalidFilename, ""},
    }),
    [](const testing::TestParamInfo<DriveNameCase>& testCase) { return testCase.param.name; });

TEST(WineDrive, WithoutAPrefixADriveNameIsRefusedAsAMissingFolder)
{
    TempFolder home;
    for (const std::string& homeFolder : {home.path(), std::string(), std::string("relative/home")}) {
        SCOPED_TRACE(homeFolder);
        const auto host = makePosixFileSystem([&] { return homeFolder; });
        EXPECT_EQ(openAndRead(*host, "C:\\Eudora\\_spam.mbx").first, io_code::kInvalidFilename);
        TextWriter writer(*host);
        EXPECT_EQ(test::ioErrorCodeOf([&] { writer.open("C:\\Eudora\\_spamcop_1.scx"); }), io_code::kInvalidFilename);
    }
    EXPECT_EQ(test::folderEntries(home.path()), std::vector<std::string>{});
}

TEST(WineDrive, FilesAreWrittenAndRemovedInTheDrive)
{
    FakeHome fake;
    TextWriter writer(*fake.host);
    writer.open("C:\\Eudora\\_spamcop_1.scx");
    writer.writeLine("report");
    writer.close();
    EXPECT_EQ(test::readFile(fake.home / ".wine/drive_c/Eudora/_spamcop_1.scx"), "report\r\n");
    EXPECT_TRUE(fake.host->removeFile("c:/Eudora/_spamcop_1.scx"));
    EXPECT_FALSE(test::fileExists(fake.home / ".wine/drive_c/Eudora/_spamcop_1.scx"));
}

TEST(WineDrive, TheHomeFolderComesFromTheUserDatabaseNotTheEnvironment)
{
    FakeHome fake;
    const int result = test::runInChild([&] {
        ::setenv("HOME", fake.home.path().c_str(), 1);
        const struct passwd* entry = ::getpwuid(::getuid());
        if (entry == nullptr || homeFolderOfUser() != entry->pw_dir)
            return 1;
        return systemFileSystem().fileExists("C:\\Eudora\\_spam.mbx") ? 2 : 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace corvinel
