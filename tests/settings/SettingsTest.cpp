#include "TestSupport.h"
#include "settings/Settings.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvinel {
namespace {

using test::TempFolder;

// Each test runs in a fresh folder that is also the current directory, where
// the settings file lives.
class SettingsTest : public testing::Test {
protected:
    SettingsTest()
    {
        m_previousDirectory = std::filesystem::current_path().string();
        std::filesystem::current_path(m_folder.path());
    }
    ~SettingsTest() override
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previousDirectory, ignored);
    }

    std::string iniPath() const { return m_folder / "Corvinel.ini"; }

    TempFolder m_folder;
    std::string m_previousDirectory;
};

TEST_F(SettingsTest, DefaultsWithoutAFile)
{
    Settings settings;
    settings.load();
    EXPECT_EQ(settings.IniFileName(), "Corvinel.ini");
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, "C:\\Eudora\\");
    EXPECT_EQ(settings.folders().SpamcopReportingFileLocation, "C:\\Eudora\\");
}

TEST_F(SettingsTest, AFolderNamedLikeTheFileIsNotRead)
{
    std::filesystem::create_directory(iniPath());
    Settings settings;
    settings.load();
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, "C:\\Eudora\\");
}

// Saving over a folder of that name is refused on every system; the folder
// keeps its name and what it holds, and nothing is left beside it.
TEST_F(SettingsTest, SavingOverAFolderNamedLikeTheFileFails5AndLeavesItAlone)
{
    std::filesystem::create_directory(iniPath());
    test::writeFile(iniPath() + "/letter.txt", "a person's letter\n");
    Settings settings;
    settings.storeMailboxEditText("/new/mail/");

    EXPECT_EQ(test::ioErrorCodeOf([&] { settings.save(); }), io_code::kAccessDenied);

    EXPECT_TRUE(std::filesystem::is_directory(iniPath()));
    EXPECT_EQ(test::folderEntries(iniPath() + "/"), std::vector<std::string>{"letter.txt"});
    EXPECT_EQ(test::readFile(iniPath() + "/letter.txt"), "a person's letter\n");
    EXPECT_EQ(test::folderEntries(m_folder.path()), std::vector<std::string>{"Corvinel.ini"});
}

struct LoadCase {
    const char* name;
    std::string content;
    std::string mailboxFolder;
    std::string reportFolder;
    friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class LoadedFiles : public SettingsTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadedFiles, GiveTheseFolders)
{
    test::writeFile(iniPath(), GetParam().content);
    Settings settings;
    settings.load();
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, GetParam().mailboxFolder);
    EXPECT_EQ(settings.folders().SpamcopReportingFileLocation, GetParam().reportFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LoadedFiles,
    testing::ValuesIn(std::vector<LoadCase>{
        {"TwoCrLfLines", "/mail/\r\n/reports/\r\n", "/mail/", "/reports/"},
        {"LfOnly", "/mail/\n/reports/\n", "/mail/", "/reports/"},
        {"NoEndOnLastLine", "/mail/\r\n/reports/", "/mail/", "/reports/"},
        {"LongLinesCutTo255", std::string(300, 'a') + "\r\n" + std::string(256, 'b') + "\r\n",
         std::string(255, 'a'), std::string(255, 'b')},
        {"OneLine", "/mail/\r\n", "/mail/", ""},
        {"Empty", "", "", ""},
        {"LinesAfterTheSecondIgnored", "a\r\nb\r\nc\r\nd\r\n", "a", "b"},
        {"BackslashFoldersKept", "C:\\Mail\\\r\nD:\\Spam\\\r\n", "C:\\Mail\\", "D:\\Spam\\"},
    }),
    [](const testing::TestParamInfo<LoadCase>& testCase) { return testCase.param.name; });

TEST_F(SettingsTest, SaveWritesBothFoldersExactlyAndLoadsThemBack)
{
    Settings saved;
    saved.storeMailboxEditText("/home/me/mail\\");
    saved.storeReportEditText(std::string(300, 'r'));
    saved.save();
    EXPECT_EQ(test::readFile(iniPath()), "/home/me/mail\\\r\n" + std::string(255, 'r') + "\r\n");
    EXPECT_EQ(test::folderEntries(m_folder.path()), std::vector<std::string>{"Corvinel.ini"});

    Settings loaded;
    loaded.load();
    EXPECT_EQ(loaded.folders().EudoraSpamMailboxLocation, "/home/me/mail\\");
    EXPECT_EQ(loaded.folders().SpamcopReportingFileLocation, std::string(255, 'r'));

    test::writeFile(iniPath(), "a much longer first line than the new one\r\nsecond\r\nthird\r\n");
    saved.storeMailboxEditText("");
    saved.save();
    EXPECT_EQ(test::readFile(iniPath()), "\r\n" + std::string(255, 'r') + "\r\n");
}

struct LineBreakCase {
    const char* name;
    std::string text;
    std::string folder;
    friend void PrintTo(const LineBreakCase& c, std::ostream* out) { *out << c.name; }
};

class FolderWithALineBreak : public SettingsTest, public testing::WithParamInterface<LineBreakCase> {};

// A folder holds one line: what stands before the first line break of the
// text stored or assigned, then at most 255 bytes of it. Whether it came
// from an edit box or was assigned as it was, the file saved holds two
// lines and the next start reads both folders back.
TEST_P(FolderWithALineBreak, IsStoredAndSavedAsItsFirstLine)
{
    Settings stored;
    stored.storeMailboxEditText(GetParam().text);
    stored.storeReportEditText("/reports/");
    EXPECT_EQ(stored.folders().EudoraSpamMailboxLocation, GetParam().folder);

    Settings assigned;
    assigned.folders() = {"/mail/", GetParam().text};
    assigned.save();
    EXPECT_EQ(test::readFile(iniPath()), "/mail/\r\n" + GetParam().folder + "\r\n");
    Settings loaded;
    loaded.load();
    EXPECT_EQ(loaded.folders().EudoraSpamMailboxLocation, "/mail/");
    EXPECT_EQ(loaded.folders().SpamcopReportingFileLocation, GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FolderWithALineBreak,
    testing::ValuesIn(std::vector<LineBreakCase>{
        {"CrLfInTheMiddle", "C:\\m\\\r\nC:\\other\\", "C:\\m\\"},
        {"CrLfAtTheEnd", "C:\\m\\\r\n", "C:\\m\\"},
        {"LoneLf", "C:\\m\\\nC:\\other\\", "C:\\m\\"},
        {"LoneCr", "C:\\m\\\rC:\\other\\", "C:\\m\\"},
        {"LineBreakFirst", "\r\nC:\\m\\", ""},
        {"LineBreakBeyond255", std::string(300, 'a') + "\r\nb", std::string(255, 'a')},
    }),
    [](const testing::TestParamInfo<LineBreakCase>& testCase) { return testCase.param.name; });

// Folder names are bytes, as any file name on Linux may hold: whatever the
// file gives is used and written back byte for byte.
TEST_F(SettingsTest, FoldersThatAreNotTextGoBackByteForByte)
{
    const std::string content = std::string("/home/m\xe9l/\xff\xfe\x80/\r\n") + "C:\\Eudora\xa0\\\r\n";
    test::writeFile(iniPath(), content);
    Settings settings;
    settings.load();
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, std::string("/home/m\xe9l/\xff\xfe\x80/"));
    settings.save();
    EXPECT_EQ(test::readFile(iniPath()), content);
}

#ifndef _WIN32
// Permissions, owners, links and pipes of POSIX; the Windows host layer has
// tests of its own for these.
TEST_F(SettingsTest, SaveKeepsThePermissionsOfTheOldFile)
{
    test::writeFile(iniPath(), "old\r\nold\r\n");
    ::chmod(iniPath().c_str(), 0600);
    Settings settings;
    settings.save();
    struct stat info {};
    ASSERT_EQ(::stat(iniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(test::readFile(iniPath()), "C:\\Eudora\\\r\nC:\\Eudora\\\r\n");
}

TEST_F(SettingsTest, SaveKeepsTheOwnerOfTheOldFileWhereItMay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a program with the power to give files away keeps another owner";
    test::writeFile(iniPath(), "old\r\nold\r\n");
    ASSERT_EQ(::chown(iniPath().c_str(), 4242, 4343), 0);
    Settings().save();
    struct stat info {};
    ASSERT_EQ(::stat(iniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
}

// A settings file that is a link stays a link: the file it leads to is the
// one replaced, and a fresh start still finds what was saved.
TEST_F(SettingsTest, ASettingsFileThatIsALinkKeepsItsLink)
{
    TempFolder elsewhere;
    const std::string target = elsewhere / "corvinel-settings";
    test::writeFile(target, "old\r\nold\r\n");
    ASSERT_EQ(::symlink(target.c_str(), iniPath().c_str()), 0);

    Settings settings;
    settings.storeMailboxEditText("/new/mail/");
    settings.save();

    struct stat info {};
    ASSERT_EQ(::lstat(iniPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(test::readFile(target), "/new/mail/\r\nC:\\Eudora\\\r\n");
    EXPECT_EQ(test::folderEntries(elsewhere.path()), std::vector<std::string>{"corvinel-settings"});
    EXPECT_EQ(test::folderEntries(m_folder.path()), std::vector<std::string>{"Corvinel.ini"});
}

// A leftover "Corvinel.ini.new" (a link, here) is replaced, never written
// through.
TEST_F(SettingsTest, ALeftoverNewFileIsReplacedNotWrittenThrough)
{
    TempFolder elsewhere;
    test::writeFile(elsewhere / "precious.txt", "precious\n");
    ASSERT_EQ(::symlink((elsewhere / "precious.txt").c_str(), (m_folder / "Corvinel.ini.new").c_str()), 0);
    Settings settings;
    settings.save();
    EXPECT_EQ(test::readFile(elsewhere / "precious.txt"), "precious\n");
    EXPECT_EQ(test::readFile(iniPath()), "C:\\Eudora\\\r\nC:\\Eudora\\\r\n");
    EXPECT_EQ(test::folderEntries(m_folder.path()), std::vector<std::string>{"Corvinel.ini"});
}

TEST_F(SettingsTest, ASettingsFileThatIsAPipeFails5AtOnce)
{
    ASSERT_EQ(::mkfifo(iniPath().c_str(), 0666), 0);
    const int code = test::runInChild([] {
        ::alarm(5);
        Settings settings;
        return test::ioErrorCodeOf([&] { settings.load(); });
    });
    EXPECT_EQ(code, io_code::kAccessDenied);
}

// A save that may not write keeps the old settings file whole: a folder that
// refuses new files, and a settings file that may not be written.
TEST_F(SettingsTest, RefusedSaveFails5AndKeepsTheOldFile)
{
    const std::string old = "/old/mail/\r\n/old/reports/\r\n";
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
    };
    for (const Case& c : {Case{"folder may not be written", 0555, 0666}, Case{"file may not be written", 0777, 0444}}) {
        SCOPED_TRACE(c.what);
        test::writeFile(iniPath(), old);
        ::chmod(iniPath().c_str(), c.fileMode);
        ::chmod(m_folder.path().c_str(), c.folderMode);
        const int code = test::runInChild([] {
            if (!test::dropFileAccessPowers())
                return 254;
            Settings settings;
            settings.storeMailboxEditText("/new/");
            return test::ioErrorCodeOf([&] { settings.save(); });
        });
        ::chmod(m_folder.path().c_str(), 0777);
        ::chmod(iniPath().c_str(), 0666);
        EXPECT_EQ(code, io_code::kAccessDenied);
        EXPECT_EQ(test::readFile(iniPath()), old);
        EXPECT_EQ(test::folderEntries(m_folder.path()), std::vector<std::string>{"Corvinel.ini"});
    }
}
#endif

TEST_F(SettingsTest, FullDiskKeepsTheOldFile)
{
    // The new content is refused when written: the old file stays as it was
    // and nothing is left beside it.
    struct FullDisk : test::ForwardingFileSystem {
        int write(Handle, const char*, std::size_t) override { return io_code::kDiskFull; }
    } fullDisk;
    test::writeFile(iniPath(), "/old/\r\n/old2/\r\n");
    Settings settings(fullDisk);
    settings.storeMailboxEditText("/new/");
    EXPECT_EQ(test::ioErrorCodeOf([&] { settings.save(); }), io_code::kDiskFull);
    EXPECT_EQ(test::readFile(iniPath()), "/old/\r\n/old2/\r\n");
    EXPECT_EQ(test::folderEntries(m_folder.path()), std::vector<std::string>{"Corvinel.ini"});
}

// A read that fails on line 2 keeps line 1; the file is closed, so a later
// save can replace it.
TEST_F(SettingsTest, FailedLoadKeepsWhatWasReadAndLetsSaveReplaceTheFile)
{
    struct SecondReadFails : test::ForwardingFileSystem {
        int reads = 0;
        int read(Handle h, char* buffer, std::size_t capacity, std::size_t& count) override
        {
            if (++reads == 2)
                return io_code::kHostErrorBase + 5;
            // Reads of one line at most, so that line 2 needs a read of its own.
            return ForwardingFileSystem::read(h, buffer, std::min<std::size_t>(capacity, 9), count);
        }
        int opens = 0;
        int closes = 0;
        int open(const std::string& path, OpenMode mode, Handle& handle) override
        {
            ++opens;
            return ForwardingFileSystem::open(path, mode, handle);
        }
        int close(Handle handle) override
        {
            ++closes;
            return ForwardingFileSystem::close(handle);
        }
    } failing;
    test::writeFile(iniPath(), "/line1/\r\n/line2/\r\n");
    Settings settings(failing);

    EXPECT_EQ(test::ioErrorCodeOf([&] { settings.load(); }), 1005);
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, "/line1/");
    EXPECT_EQ(settings.folders().SpamcopReportingFileLocation, "C:\\Eudora\\");
    EXPECT_EQ(failing.closes, failing.opens);

    settings.save();
    EXPECT_EQ(test::readFile(iniPath()), "/line1/\r\nC:\\Eudora\\\r\n");
}

TEST_F(SettingsTest, FileHeldByAnotherProgram)
{
    test::writeFile(iniPath(), "/mail/\r\n/reports/\r\n");
    test::LockHoldingChild writerElsewhere(iniPath(), true);
    ASSERT_TRUE(writerElsewhere.holding());
    Settings settings;
    EXPECT_EQ(test::ioErrorCodeOf([&] { settings.load(); }), io_code::kSharingViolation);
    EXPECT_EQ(test::ioErrorCodeOf([&] { settings.save(); }), io_code::kSharingViolation);
    EXPECT_EQ(test::readFile(iniPath()), "/mail/\r\n/reports/\r\n");
}

}  // namespace
}  // namespace corvinel
