// The Extract action on Windows beside another program that holds one of its
// files, played by a second process (hold_file), and beside a read-only
// mailbox: each ends the action with the system's code and loses nothing.
#include "TestSupport.h"
#include "extract/ExtractAction.h"
#include "extract/MailboxNames.h"
#include "extract/ReportFiles.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>

namespace corvinel {
namespace {

using test::TempFolder;

const std::string kMailbox = "From ???@???\r\none\r\nFrom ???@???\r\ntwo\r\n";

// Starts holding a file when the action opens the mailbox to empty it, as a
// program that came along between the split and the reset.
struct HoldingAtTheReset : ForwardingFileSystem {
    std::string mailbox;
    std::string held;
    bool exclusive = false;
    std::unique_ptr<test::LockHoldingChild> otherProgram;
    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        if (mode == OpenMode::WriteKeep && path == mailbox && !otherProgram)
            otherProgram = std::make_unique<test::LockHoldingChild>(held, exclusive);
        return ForwardingFileSystem::open(path, mode, handle);
    }
};

struct HeldCase {
    const char* name;
    enum class When { BeforeTheRun, AtTheReset, ReadOnly } when;
    const char* held;  // "mailbox" or a report file name
    bool exclusive;
    int code;
    bool reportsWritten;  // the split was done before the failure
    friend void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }
};

class HeldFiles : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldFiles, GiveTheSystemsCodeAndLoseNothing)
{
    const HeldCase& c = GetParam();
    TempFolder mail;
    TempFolder reports;
    const std::string mailbox = mail / "_spam.mbx";
    test::writeFile(mailbox, kMailbox);
    test::writeFile(reports / "_spamcop_1.scx", "an earlier report\r\n");
    const std::string held = std::string(c.held) == "mailbox" ? mailbox : reports / c.held;

    HoldingAtTheReset fileSystem;
    fileSystem.mailbox = mailbox;
    fileSystem.held = held;
    fileSystem.exclusive = c.exclusive;
    std::unique_ptr<test::LockHoldingChild> otherProgram;
    if (c.when == HeldCase::When::BeforeTheRun) {
        otherProgram = std::make_unique<test::LockHoldingChild>(held, c.exclusive);
        ASSERT_TRUE(otherProgram->holding());
        fileSystem.mailbox.clear();
    } else if (c.when == HeldCase::When::ReadOnly) {
        fileSystem.mailbox.clear();
        if (!test::makeReadOnly(mailbox)) {
            ::SetFileAttributesA(mailbox.c_str(), FILE_ATTRIBUTE_NORMAL);
            GTEST_SKIP() << test::kReadOnlyIgnored;
        }
    }

    StoredFolders folders{mail.path(), reports.path()};
    ExtractInputs inputs{folders.EudoraSpamMailboxLocation, folders.SpamcopReportingFileLocation, {}};
    const int code = test::ioErrorCodeOf([&] { extractEmailMessages(folders, inputs, fileSystem); });
    if (c.when == HeldCase::When::AtTheReset) {
        ASSERT_TRUE(fileSystem.otherProgram && fileSystem.otherProgram->holding());
    }
    otherProgram.reset();
    fileSystem.otherProgram.reset();
    ::SetFileAttributesA(mailbox.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(code, c.code);
    EXPECT_EQ(test::readFile(mailbox), kMailbox);
    EXPECT_FALSE(test::fileExists(mail / "_spam.toc"));
    if (c.reportsWritten) {
        EXPECT_EQ(test::readFile(reports / "_spamcop_1.scx"), "one\r\n");
        EXPECT_EQ(test::readFile(reports / "_spamcop_2.scx"), "two\r\n");
    } else if (held != mailbox) {
        EXPECT_EQ(test::readFile(held), "an earlier report\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HeldFiles,
    testing::ValuesIn(std::vector<HeldCase>{
        {"MailboxBeingWritten", HeldCase::When::BeforeTheRun, "mailbox", true, ERROR_SHARING_VIOLATION, false},
        {"ReportBeingWritten", HeldCase::When::BeforeTheRun, "_spamcop_1.scx", true, ERROR_SHARING_VIOLATION, false},
        {"ReportBeingRead", HeldCase::When::BeforeTheRun, "_spamcop_1.scx", false, ERROR_SHARING_VIOLATION, false},
        {"MailboxReadAtTheReset", HeldCase::When::AtTheReset, "mailbox", false, ERROR_SHARING_VIOLATION, true},
        {"MailboxWrittenAtTheReset", HeldCase::When::AtTheReset, "mailbox", true, ERROR_SHARING_VIOLATION, true},
        {"ReadOnlyMailbox", HeldCase::When::ReadOnly, "mailbox", false, ERROR_ACCESS_DENIED, true},
    }),
    [](const testing::TestParamInfo<HeldCase>& testCase) { return testCase.param.name; });

// Another program holds old reports open while letting others delete them
// (an indexer, a virus scanner, a sending tool). Deleting such a file only
// marks it to go once the holder lets go, and its name stays taken until
// then; the sweep moves it instead, which frees the name at once: the new
// reports get names of their own, and the old ones are kept whole in the
// hidden kept folder. The next sweep with reports to take removes that
// batch, held or not, and leaves nothing behind once the holders let go.
TEST(HeldFiles, OldReportsHeldWithDeletionSharedLeaveTheNewReportsWhole)
{
    struct Held {
        std::vector<int> numbers;
        bool attributesOnly;  // the holder only looks at the file's attributes
    };
    const Held heldSets[] = {{{1}, false}, {{2}, false}, {{1, 2, 3}, false}, {{1, 2, 3}, true}};
    for (const auto& [heldNumbers, attributesOnly] : heldSets) {
        SCOPED_TRACE(testing::PrintToString(heldNumbers) + (attributesOnly ? " attributes only" : ""));
        TempFolder mail;
        TempFolder reports;
        std::string mailbox;
        for (int n = 1; n <= 3; ++n) {
            mailbox += "From ???@???\r\nmessage " + std::to_string(n) + "\r\n";
            test::writeFile(reports / ("_spamcop_" + std::to_string(n) + ".scx"), "old " + std::to_string(n));
        }
        test::writeFile(mail / "_spam.mbx", mailbox);
        std::vector<std::unique_ptr<test::LockHoldingChild>> holders;
        for (const int n : heldNumbers) {
            holders.push_back(test::LockHoldingChild::sharingDeletion(
                reports / ("_spamcop_" + std::to_string(n) + ".scx"), attributesOnly));
            ASSERT_TRUE(holders.back()->holding());
        }

        StoredFolders folders{mail.path(), reports.path()};
        // The edit boxes' texts, apart from the stored folders a run assigns.
        const std::string mailText = mail.path();
        const std::string reportText = reports.path();
        const ExtractInputs inputs{mailText, reportText, {}};
        std::uint64_t count = 0;
        const int code = test::ioErrorCodeOf([&] { count = extractEmailMessages(folders, inputs); });
        ASSERT_EQ(code, 0);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(test::readFile(mail / "_spam.mbx"), "");
        holders.clear();

        const std::string kept = sweepFolder(reports.path(), kKeptFolderName);
        EXPECT_EQ(test::folderEntries(reports.path()),
                  (std::vector<std::string>{".corvinel-swept", "_spamcop_1.scx", "_spamcop_2.scx", "_spamcop_3.scx"}));
        EXPECT_NE(::GetFileAttributesA(kept.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(test::readFile(reports / ("_spamcop_" + std::to_string(n) + ".scx")),
                      "message " + std::to_string(n) + "\r\n") << n;
            EXPECT_EQ(test::readFile(kept + "/_spamcop_" + std::to_string(n) + ".scx"), "old " + std::to_string(n)) << n;
        }

        // Held again while the next run removes them: once the holders let
        // go nothing of them is left, and the batch the run took is kept.
        for (const int n : heldNumbers)
            holders.push_back(test::LockHoldingChild::sharingDeletion(
                kept + "/_spamcop_" + std::to_string(n) + ".scx", attributesOnly));
        test::writeFile(mail / "_spam.mbx", "From ???@???\r\nnext\r\n");
        ASSERT_EQ(test::ioErrorCodeOf([&] { count = extractEmailMessages(folders, inputs); }), 0);
        holders.clear();
        test::writeFile(mail / "_spam.mbx", "From ???@???\r\nlast\r\n");
        ASSERT_EQ(test::ioErrorCodeOf([&] { count = extractEmailMessages(folders, inputs); }), 0);
        EXPECT_EQ(test::folderEntries(reports.path()), (std::vector<std::string>{".corvinel-swept", "_spamcop_1.scx"}));
        EXPECT_EQ(test::folderEntries(kept), std::vector<std::string>{"_spamcop_1.scx"});
        EXPECT_EQ(test::readFile(kept + "/_spamcop_1.scx"), "next\r\n");
    }
}

}  // namespace
}  // namespace corvinel
