#include "MailboxModel.h"
#include "TestSupport.h"
#include "extract/ExtractAction.h"
#include "settings/Settings.h"
#include "textfile/IoError.h"
#include "textfile/PosixFileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace corvinel {
namespace {

using test::TempFolder;

// A person who runs the mail client under Wine: with the default folders,
// the Extract action works in drive C: of the default Wine prefix, and the
// settings file keeps the folders as they were typed.
TEST(Extract, DefaultFoldersFindTheMailboxInTheWinePrefix)
{
    TempFolder home;
    TempFolder current;
    for (const char* folder : {".wine", ".wine/dosdevices", ".wine/drive_c", ".wine/drive_c/Eudora"})
        ::mkdir((home / folder).c_str(), 0777);
    ASSERT_EQ(::symlink("../drive_c", (home / ".wine/dosdevices/c:").c_str()), 0);
    const std::string eudora = home / ".wine/drive_c/Eudora/";
    test::writeFile(eudora + "_spam.mbx", "From ???@??? 1\r\nfirst\r\nFrom ???@??? 2\r\nsecond\r\n");
    for (const char* old : {"_spamcop_1.scx", "_spamcop_2.scx", "_spamcop_3.scx"})
        test::writeFile(eudora + old, "old report");
    const auto host = makePosixFileSystem([&] { return home.path(); });

    // In a child, whose current folder receives the settings file; it gives
    // the count written, or 200 + the code of a failure.
    const int result = test::runInChild([&] {
        if (::chdir(current.path().c_str()) != 0)
            return 199;
        Settings settings(*host);
        const StoredFolders typed = settings.folders();
        ExtractInputs inputs{typed.EudoraSpamMailboxLocation, typed.SpamcopReportingFileLocation};
        std::uint64_t count = 0;
        const int code = test::ioErrorCodeOf([&] {
            count = extractEmailMessages(settings.folders(), inputs, *host);
            settings.save();
        });
        return code != 0 ? 200 + code % 50 : static_cast<int>(count);
    });

    EXPECT_EQ(result, 2);
    EXPECT_EQ(test::folderEntries(eudora), (std::vector<std::string>{".corvinel-swept", "_spam.mbx", "_spam.toc",
                                                                      "_spamcop_1.scx", "_spamcop_2.scx"}));
    EXPECT_EQ(test::folderEntries(eudora + ".corvinel-swept"),
              (std::vector<std::string>{"_spamcop_1.scx", "_spamcop_2.scx", "_spamcop_3.scx"}));
    EXPECT_EQ(test::readFile(eudora + "_spamcop_2.scx"), "second\r\n");
    EXPECT_EQ(test::readFile(eudora + "_spam.mbx"), "");
    EXPECT_EQ(test::readFile(eudora + "_spam.toc"), test::expectedTocBlock());
    EXPECT_EQ(test::readFile(current / "Corvinel.ini"), "C:\\Eudora\\\r\nC:\\Eudora\\\r\n");
}

TEST(Extract, DefaultFoldersWithoutAWinePrefixFailInvalidFilename)
{
    TempFolder home;
    const auto host = makePosixFileSystem([&] { return home.path(); });
    StoredFolders folders{std::string(Settings::kDefaultFolder), std::string(Settings::kDefaultFolder)};
    ExtractInputs inputs{Settings::kDefaultFolder, Settings::kDefaultFolder};
    EXPECT_EQ(test::ioErrorCodeOf([&] { extractEmailMessages(folders, inputs, *host); }), io_code::kInvalidFilename);
    EXPECT_EQ(folders.EudoraSpamMailboxLocation, Settings::kDefaultFolder);
    EXPECT_EQ(test::folderEntries(home.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvinel
