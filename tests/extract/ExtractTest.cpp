#include "FaultInjectingFileSystem.h"
#include "MailboxModel.h"
#include "RunFailure.h"
#include "TestSupport.h"
#include "extract/ExtractAction.h"
#include "extract/MailboxNames.h"
#include "extract/MailboxSplitter.h"
#include "extract/ReportFiles.h"
#include "extract/SpamMailboxReset.h"
#include "textfile/ForwardingFileSystem.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvinel {
namespace {

using test::TempFolder;

const std::string& kExpectedToc = test::expectedTocBlock();

// A mailbox folder and a separate report folder, and one run of the action
// with both edit boxes showing the stored folders.
struct Scene {
    TempFolder mail;
    TempFolder reports;
    StoredFolders folders{mail.path(), reports.path()};
    // The count the run told as its own (ExtractOutcome::countKnown), if any.
    std::optional<std::uint64_t> toldCount;
    int code = 0;
    ExtractRefusal refusal = ExtractRefusal::None;
    std::uint64_t count = 0;

    std::string mailbox() const { return mail / "_spam.mbx"; }
    std::string toc() const { return mail / "_spam.toc"; }

    void run(FileSystem& fileSystem = systemFileSystem())
    {
        const std::string mailboxText = folders.EudoraSpamMailboxLocation;
        const std::string reportText = folders.SpamcopReportingFileLocation;
        runWithEditTexts(mailboxText, reportText, fileSystem);
    }

    void runWithEditTexts(const std::string& mailboxText, const std::string& reportText,
                          FileSystem& fileSystem = systemFileSystem())
    {
        ExtractOutcome outcome;
        ExtractInputs inputs{mailboxText, reportText, ExtractWatch{nullptr, nullptr, &outcome}};
        const test::IoFailure failure = test::ioFailureOf([&] { count = extractEmailMessages(folders, inputs, fileSystem); });
        code = failure.code;
        refusal = failure.refusal;
        toldCount.reset();
        if (outcome.countKnown)
            toldCount = outcome.messageCount.load();
    }

    // The run was refused for `reason`, shown as the code the person sees.
    void expectRefused(ExtractRefusal reason) const
    {
        EXPECT_EQ(refusal, reason);
        EXPECT_EQ(code, shownCode(reason));
    }

    void expectMailboxReset() const
    {
        EXPECT_EQ(test::readFile(mailbox()), "");
        EXPECT_EQ(test::readFile(toc()), kExpectedToc);
    }

    // The names in the sweep's folder `name` inside the report folder; none
    // when it is not there.
    std::vector<std::string> sweepFolderEntries(std::string_view name = kKeptFolderName) const
    {
        const std::string folder = sweepFolder(reports.path(), name);
        return std::filesystem::is_directory(folder) ? test::folderEntries(folder) : std::vector<std::string>{};
    }
};

// The report names of numbers `first` to `last` and the sweep folders
// `beside`, as a listing of the report folder gives them (sorted).
std::vector<std::string> reportNames(std::uint64_t first, std::uint64_t last,
                                     std::initializer_list<std::string_view> beside = {})
{
    std::vector<std::string> names;
    for (std::uint64_t n = first; n <= last; ++n)
        names.push_back(ReportFileName("", n));
    for (const std::string_view folder : beside)
        names.emplace_back(folder);
    std::sort(names.begin(), names.end());
    return names;
}

using test::modelReports;

TEST(MailboxNames, SeparatorLines)
{
    const std::pair<std::string, bool> cases[] = {
        {"From ???@???", true},  {"From ???@???x", true},   {"From ???@??? Mon Dec 14", true},
        {"from ???@???", false}, {"From ???@??", false},    {"From ???@?? ", false},
        {"", false},             {" From ???@???", false},  {"FROM ???@???", false},
    };
    for (const auto& [line, separator] : cases)
        EXPECT_EQ(isSeparatorLine(line), separator) << '"' << line << '"';
}

TEST(MailboxNames, ReportFileNames)
{
    const std::pair<std::uint64_t, std::string> cases[] = {
        {1, "_spamcop_1.scx"},    {9, "_spamcop_9.scx"},     {10, "_spamcop_10.scx"},
        {99, "_spamcop_99.scx"},  {100, "_spamcop_00.scx"},  {105, "_spamcop_05.scx"},
        {109, "_spamcop_09.scx"}, {110, "_spamcop_110.scx"}, {1000, "_spamcop_1000.scx"},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(ReportFileName("/r/", number), "/r/" + name) << number;
    EXPECT_EQ(ReportFileName("", 3), "_spamcop_3.scx");
}

// The Extract action's refusals are told apart by their reason and shown as
// the codes the person has always seen; any other failure is no refusal.
TEST(ExtractRefusals, KeepTheirReasonAndAreShownAsTheirCode)
{
    const std::pair<ExtractRefusal, const char*> cases[] = {
        {ExtractRefusal::MailboxChanged, "I/O error 32."},     {ExtractRefusal::TocChanged, "I/O error 32."},
        {ExtractRefusal::TocIsTheMailbox, "I/O error 32."},    {ExtractRefusal::ReportIsTheMailbox, "I/O error 32."},
        {ExtractRefusal::NotAMailbox, "I/O error 103."},
    };
    for (const auto& [refusal, message] : cases) {
        SCOPED_TRACE(message);
        const ExtractRefused refused(refusal);
        const IoError& error = refused;
        EXPECT_EQ(refusalOf(error), refusal);
        EXPECT_EQ(ioErrorMessage(error.code()), message);
        EXPECT_STREQ(error.what(), message);
    }
    EXPECT_EQ(refusalOf(IoError(io_code::kSharingViolation)), ExtractRefusal::None);
}

class GoldenMailbox : public testing::TestWithParam<std::string> {};

// Each golden case is a mailbox beside the report files it must give, byte
// for byte. Report files of an earlier run are there and must go.
TEST_P(GoldenMailbox, GivesExactlyTheExpectedReportFiles)
{
    const std::filesystem::path caseFolder = std::filesystem::path(CORVINEL_GOLDEN_DIR) / GetParam();
    Scene scene;
    test::writeFile(scene.mailbox(), test::readFile((caseFolder / "_spam.mbx").string()));
    for (std::uint64_t n = 1; n <= 5; ++n)
        test::writeFile(ReportFileName(scene.reports.path(), n), "old report");

    scene.run();

    ASSERT_EQ(scene.code, 0);
    const std::vector<std::string> expected = test::folderEntries((caseFolder / "expected").string());
    std::vector<std::string> entries = expected;
    entries.emplace_back(kKeptFolderName);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(test::folderEntries(scene.reports.path()), entries);
    for (const std::string& name : expected)
        EXPECT_EQ(test::readFile(scene.reports / name), test::readFile((caseFolder / "expected" / name).string())) << name;
    EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 5));
    EXPECT_EQ(scene.count, expected.size());
    EXPECT_EQ(scene.toldCount, expected.size());
    scene.expectMailboxReset();
}

INSTANTIATE_TEST_SUITE_P(Extract, GoldenMailbox, testing::ValuesIn([] {
                             std::vector<std::string> names = test::folderEntries(CORVINEL_GOLDEN_DIR);
                             return names;
                         }()),
                         [](const testing::TestParamInfo<std::string>& testCase) { return testCase.param; });

TEST(Extract, MailboxThatDoesNotBeginWithASeparatorFails103AndStaysWhole)
{
    Scene scene;
    const std::string mailbox = "Subject: stray\r\nFrom ???@???\r\nbody\r\n";
    test::writeFile(scene.mailbox(), mailbox);
    test::writeFile(scene.toc(), "old toc");
    test::writeFile(scene.reports / "_spamcop_1.scx", "old report");

    scene.run();

    scene.expectRefused(ExtractRefusal::NotAMailbox);
    EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 0, {kKeptFolderName}));  // swept
    EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 1));
    EXPECT_EQ(test::readFile(scene.mailbox()), mailbox);
    EXPECT_EQ(test::readFile(scene.toc()), "old toc");
    EXPECT_EQ(scene.toldCount, std::nullopt);
}

TEST(Extract, SweepStopsAtTheFirstGap)
{
    Scene scene;
    test::writeFile(scene.mailbox(), "From ???@???\r\nnew\r\n");
    for (std::uint64_t n : {1u, 2u, 4u, 5u})
        test::writeFile(ReportFileName(scene.reports.path(), n), "old " + std::to_string(n));

    scene.run();

    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(test::folderEntries(scene.reports.path()),
              (std::vector<std::string>{std::string(kKeptFolderName), "_spamcop_1.scx", "_spamcop_4.scx", "_spamcop_5.scx"}));
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_1.scx"), "new\r\n");
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_4.scx"), "old 4");
    EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 2));
}

// One press in a row of presses: the messages in the mailbox before it, each
// "<batch> <n>", or none (the mailbox as the press before left it).
struct Press {
    const char* batch;
    int messages;
};

struct KeptBatchCase {
    const char* name;
    std::vector<Press> presses;
    // What the report folder holds after the last press: the reports of
    // `lastBatch` (1 to their number), and in the kept folder those of
    // `keptBatch`.
    const char* lastBatch;
    int lastReports;
    const char* keptBatch;
    int keptReports;
    friend void PrintTo(const KeptBatchCase& c, std::ostream* out) { *out << c.name; }
};

std::string messagesOf(const Press& press)
{
    std::string mailbox;
    for (int n = 1; n <= press.messages; ++n)
        mailbox += "From ???@???\r\n" + std::string(press.batch) + " " + std::to_string(n) + "\r\n";
    return mailbox;
}

class KeptBatches : public testing::TestWithParam<KeptBatchCase> {};

// The sweep keeps what it takes until a later sweep has reports to take: a
// press however late, on a mailbox the press before emptied, loses no
// report, and a new batch replaces the one kept before, of which nothing is
// left behind.
TEST_P(KeptBatches, KeepTheLastBatchTakenUntilANewOneIsTaken)
{
    const KeptBatchCase& c = GetParam();
    Scene scene;
    for (std::uint64_t n = 1; n <= 2; ++n)
        test::writeFile(ReportFileName(scene.reports.path(), n), "before " + std::to_string(n) + "\r\n");
    for (const Press& press : c.presses) {
        SCOPED_TRACE(press.batch);
        if (press.messages > 0)
            test::writeFile(scene.mailbox(), messagesOf(press));
        scene.run();
        ASSERT_EQ(scene.code, 0);
    }

    EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, c.lastReports, {kKeptFolderName}));
    for (int n = 1; n <= c.lastReports; ++n)
        EXPECT_EQ(test::readFile(ReportFileName(scene.reports.path(), n)),
                  std::string(c.lastBatch) + " " + std::to_string(n) + "\r\n");
    EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, c.keptReports));
    const std::string kept = sweepFolder(scene.reports.path(), kKeptFolderName) + "/";
    for (int n = 1; n <= c.keptReports; ++n)
        EXPECT_EQ(test::readFile(kept + ReportFileName("", n)), std::string(c.keptBatch) + " " + std::to_string(n) + "\r\n");
    scene.expectMailboxReset();
}

INSTANTIATE_TEST_SUITE_P(
    Extract, KeptBatches,
    testing::ValuesIn(std::vector<KeptBatchCase>{
        {"OnePressKeepsTheReportsBefore", {{"first", 3}}, "first", 3, "before", 2},
        {"ASecondPressOnTheEmptiedMailboxKeepsTheBatch", {{"first", 3}, {"again", 0}}, "", 0, "first", 3},
        {"AThirdPressKeepsItStill", {{"first", 3}, {"again", 0}, {"again", 0}}, "", 0, "first", 3},
        {"ANewBatchReplacesTheKeptOne", {{"first", 3}, {"second", 2}}, "second", 2, "first", 3},
        // The folder was empty when the new batch came: the sweep had nothing
        // to take, and the batch kept before stays.
        {"ANewBatchAfterPressesOnTheEmptiedMailbox", {{"first", 3}, {"again", 0}, {"again", 0}, {"third", 1}},
         "third", 1, "first", 3},
        {"TheNextBatchAfterThat", {{"first", 3}, {"again", 0}, {"third", 1}, {"fourth", 2}}, "fourth", 2, "third", 1},
    }),
    [](const testing::TestParamInfo<KeptBatchCase>& testCase) { return std::string(testCase.param.name); });

// A symbolic link at an old report's name: the sweep takes the name, never
// the file it leads to, which stays whole outside the report folder, and
// the run and the next succeed. The link is kept as a link; under Wine,
// which cannot move a link of the host as itself, it is deleted as the link.
TEST(Extract, AnOldReportThatIsALinkIsTakenAsTheNameOnly)
{
    Scene scene;
    TempFolder elsewhere;
    test::writeFile(elsewhere / "precious.txt", "precious\n");
    test::writeFile(scene.reports / "_spamcop_1.scx", "old 1");
    if (!test::makeHostSymbolicLink(elsewhere / "precious.txt", scene.reports / "_spamcop_2.scx"))
        GTEST_SKIP() << "no symbolic link can be made here";
    const bool linkIsMoved = test::fileExists(scene.reports / "_spamcop_2.scx");
    test::writeFile(scene.mailbox(), "From ???@???\r\nnew 1\r\n");

    scene.run();

    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(test::folderEntries(elsewhere.path()), std::vector<std::string>{"precious.txt"});
    EXPECT_EQ(test::readFile(elsewhere / "precious.txt"), "precious\n");
    EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 1, {kKeptFolderName}));
    const std::string kept = sweepFolder(scene.reports.path(), kKeptFolderName) + "/";
    EXPECT_EQ(test::readFile(kept + "_spamcop_1.scx"), "old 1");
#ifdef _WIN32
    const bool underWine = ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name") != nullptr;
#else
    const bool underWine = false;
#endif
    if (underWine) {
        EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 1));
    } else {
        ASSERT_TRUE(linkIsMoved);
        EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 2));
        EXPECT_TRUE(std::filesystem::is_symlink(kept + "_spamcop_2.scx"));
    }

    // The next run takes the new report and removes the batch kept before,
    // the link with it, as the link.
    test::writeFile(scene.mailbox(), "From ???@???\r\nnewer 1\r\n");
    scene.run();
    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(test::readFile(elsewhere / "precious.txt"), "precious\n");
    EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 1));
    EXPECT_EQ(test::readFile(kept + "_spamcop_1.scx"), "new 1\r\n");
    EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 1, {kKeptFolderName}));
}

// `path` as a name that reaches past MAX_PATH characters on Windows, where
// only the wide calls given a full name with the "\\?\" prefix do.
std::filesystem::path reachable(const std::string& path)
{
#ifdef _WIN32
    std::wstring full = std::filesystem::path(path).wstring();
    std::replace(full.begin(), full.end(), L'/', L'\\');
    while (!full.empty() && full.back() == L'\\')
        full.pop_back();
    return std::filesystem::path(L"\\\\?\\" + full);
#else
    return std::filesystem::path(path);
#endif
}

// The system's own listing: the run-time library's reaches no further than
// MAX_PATH characters.
std::vector<std::string> longFolderEntries(const std::string& folder)
{
#ifdef _WIN32
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry {};
    const HANDLE search = ::FindFirstFileW((reachable(folder).wstring() + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(std::filesystem::path(name).string());
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
#else
    return test::folderEntries(folder);
#endif
}

std::string readLongFile(const std::string& path)
{
    std::ifstream in(reachable(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A report folder whose report names are as long as names may be (259
// characters, the most Windows allows): the kept folder puts them one
// folder deeper, past that length. The batches still move in and out, and
// nothing is left behind where no run would take it.
TEST(Extract, ReportNamesOfTheLongestLengthAreKeptAndRemovedWhole)
{
    Scene scene;
    const std::size_t kLongest = 259;
    const std::string folder =
        scene.reports.path() + std::string(kLongest - scene.reports.path().size() - ReportFileName("/", 1).size(), 'r');
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    scene.folders.SpamcopReportingFileLocation = folder + "/";
    ASSERT_EQ(ReportFileName(scene.folders.SpamcopReportingFileLocation, 9).size(), kLongest);
    for (std::uint64_t n = 1; n <= 3; ++n)
        test::writeFile(ReportFileName(scene.folders.SpamcopReportingFileLocation, n), "old " + std::to_string(n));
    const std::string kept = sweepFolder(scene.folders.SpamcopReportingFileLocation, kKeptFolderName) + "/";

    const std::pair<int, const char*> presses[] = {{2, "first"}, {1, "second"}, {0, "again"}};
    for (const auto& [messages, batch] : presses) {
        SCOPED_TRACE(batch);
        if (messages > 0)
            test::writeFile(scene.mailbox(), messagesOf(Press{batch, messages}));
        scene.run();
        ASSERT_EQ(scene.code, 0);
    }

    EXPECT_EQ(longFolderEntries(folder), reportNames(1, 0, {kKeptFolderName}));
    EXPECT_EQ(longFolderEntries(kept), reportNames(1, 1));
    EXPECT_EQ(readLongFile(kept + "_spamcop_1.scx"), "second 1\r\n");
    EXPECT_EQ(test::folderEntries(scene.reports.path()).size(), 1u);
    scene.expectMailboxReset();
}

TEST(Extract, NoMailboxTouchesNoReportAndResetsTheMailbox)
{
    Scene scene;
    test::writeFile(scene.reports / "_spamcop_1.scx", "old report");

    scene.runWithEditTexts("/edited/mail/", "/edited/reports/");

    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(scene.toldCount, 0u);
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_1.scx"), "old report");
    EXPECT_EQ(scene.folders.EudoraSpamMailboxLocation, scene.mail.path());  // edit boxes not read
    scene.expectMailboxReset();
}

TEST(Extract, EmptyMailboxSweepsAndCountsZero)
{
    Scene scene;
    test::writeFile(scene.mailbox(), "");
    test::writeFile(scene.toc(), std::string(500, 'x'));
    test::writeFile(scene.reports / "_spamcop_1.scx", "old report");

    scene.run();

    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(scene.toldCount, 0u);
    EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 0, {kKeptFolderName}));
    EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 1));
    scene.expectMailboxReset();
}

// Asks for a stop, as the window does from its own thread, when report file
// `stopAt` is opened (0: before the run).
class StopAtReport : public ForwardingFileSystem {
public:
    StopAtReport(std::string reportFolder, std::uint64_t stopAt) : m_reportFolder(std::move(reportFolder)), m_stopAt(stopAt)
    {
        stopRequested = stopAt == 0;
    }
    std::atomic<bool> stopRequested {false};

    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        if (m_stopAt != 0 && path == ReportFileName(m_reportFolder, m_stopAt))
            stopRequested = true;
        return ForwardingFileSystem::open(path, mode, handle);
    }

private:
    std::string m_reportFolder;
    std::uint64_t m_stopAt;
};

struct StopCase {
    const char* name;
    std::uint64_t stopAt;  // the report at whose open the stop is asked for; 0: before the run
    std::uint64_t countedWhenStopped;
    bool runFinishes;  // the stop came once the last report was being written
};

class StopAsked : public testing::TestWithParam<StopCase> {};

// A stop asked for during a run ends it before anything of the mailbox is
// touched: the report files of this run are removed (counted down to 0), the
// mailbox and its table of contents keep every byte, and the count is not
// told. One asked for before the run changes nothing at all, not even the
// earlier reports. Once the last report is being written the run is whole:
// it goes to its end rather than undo it.
TEST_P(StopAsked, EndsTheRunWithNoReportOfItAndTheMailboxWholeOrFinishesAWholeRun)
{
    Scene scene;
    const std::string mailbox = "From ???@??? 1\r\none\r\nFrom ???@??? 2\r\ntwo\r\nFrom ???@??? 3\r\nthree\r\n";
    test::writeFile(scene.mailbox(), mailbox);
    test::writeFile(scene.toc(), "old toc");
    test::writeFile(scene.reports / "_spamcop_1.scx", "old report");
    StopAtReport files(scene.reports.path(), GetParam().stopAt);
    ExtractProgress progress;
    ExtractOutcome outcome;
    ExtractInputs inputs{scene.folders.EudoraSpamMailboxLocation, scene.folders.SpamcopReportingFileLocation,
                         ExtractWatch{&files.stopRequested, &progress, &outcome}};

    if (GetParam().runFinishes) {
        EXPECT_EQ(extractEmailMessages(scene.folders, inputs, files), 3u);
        EXPECT_TRUE(outcome.countKnown);
        EXPECT_EQ(outcome.messageCount.load(), 3u);
        EXPECT_EQ(progress.reportsOnDisk.load(), 3u);
        EXPECT_TRUE(outcome.emptyingBegun);
        EXPECT_EQ(test::readFile(scene.reports / "_spamcop_3.scx"), "three\r\n");
        scene.expectMailboxReset();
        return;
    }
    EXPECT_THROW(extractEmailMessages(scene.folders, inputs, files), ExtractStopped);

    EXPECT_EQ(test::readFile(scene.mailbox()), mailbox);
    EXPECT_EQ(test::readFile(scene.toc()), "old toc");
    EXPECT_FALSE(outcome.countKnown);
    EXPECT_FALSE(outcome.emptyingBegun);
    EXPECT_EQ(progress.reportsOnDisk.load(), GetParam().countedWhenStopped);
    if (GetParam().stopAt == 0) {
        EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 1));
        EXPECT_EQ(test::readFile(scene.reports / "_spamcop_1.scx"), "old report");
    } else {
        EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 0, {kKeptFolderName}));
        EXPECT_EQ(test::readFile(sweepFolder(scene.reports.path(), kKeptFolderName) + "/_spamcop_1.scx"), "old report");
    }
}

INSTANTIATE_TEST_SUITE_P(Extract, StopAsked,
                         testing::ValuesIn(std::vector<StopCase> {
                             {"BeforeTheRun", 0, 0, false},
                             {"AtTheFirstReport", 1, 0, false},
                             {"AtTheSecondReport", 2, 0, false},
                             {"AtTheLastReport", 3, 3, true},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Extract, FoldersAreTakenFromTheEditTextsCutTo255)
{
    Scene scene;
    TempFolder otherMail;
    test::writeFile(scene.mailbox(), "");  // found in the stored folder
    test::writeFile(otherMail / "_spam.mbx", "From ???@???\nhello\n");
    // A report folder of exactly 255 characters, typed with more behind it.
    const std::string reportFolder =
        scene.reports.path() + std::string(254 - scene.reports.path().size(), 'd') + "/";
    ASSERT_EQ(reportFolder.size(), 255u);
    std::error_code tooLong;  // Windows may refuse to make it at all
    std::filesystem::create_directory(reportFolder, tooLong);

    scene.runWithEditTexts(otherMail.path(), reportFolder + std::string(45, 'z'));

    EXPECT_EQ(scene.folders.EudoraSpamMailboxLocation, otherMail.path());
    EXPECT_EQ(scene.folders.SpamcopReportingFileLocation, reportFolder);
#ifdef _WIN32
    // Windows takes names of at most 259 characters: no report file fits in
    // this folder, and the mailbox stays whole.
    EXPECT_EQ(scene.code, 206);
    EXPECT_EQ(test::readFile(otherMail / "_spam.mbx"), "From ???@???\nhello\n");
#else
    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(test::readFile(reportFolder + "_spamcop_1.scx"), "hello\r\n");
    EXPECT_EQ(test::readFile(otherMail / "_spam.mbx"), "");
#endif
}

// A mailbox of `count` messages, message n holding the line "message n".
std::string numberedMessages(int count)
{
    std::string mailbox;
    for (int n = 1; n <= count; ++n)
        mailbox += "From ???@???\r\nmessage " + std::to_string(n) + "\r\n";
    return mailbox;
}

// From the 110th message on the names carry the whole number, so that each of
// 150 messages has a file of its own.
TEST(Extract, EveryOneOf150MessagesGetsItsOwnFile)
{
    Scene scene;
    test::writeFile(scene.mailbox(), numberedMessages(150));

    scene.run();

    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(scene.count, 150u);
    EXPECT_EQ(test::folderEntries(scene.reports.path()).size(), 150u);
    for (std::uint64_t n = 1; n <= 150; ++n)
        EXPECT_EQ(test::readFile(ReportFileName(scene.reports.path(), n)), "message " + std::to_string(n) + "\r\n");
    scene.expectMailboxReset();

    // The next run sweeps all 150, the names from 110 on included.
    test::writeFile(scene.mailbox(), "From ???@???\r\nalone\r\n");
    scene.run();
    EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 1, {kKeptFolderName}));
    EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 150));
}

struct SweepStopCase {
    const char* name;
    const char* stopAt;  // the call at which the stop is asked for
    std::uint64_t reportsLeft;  // old reports 1 to this many are left
    friend void PrintTo(const SweepStopCase& c, std::ostream* out) { *out << c.name; }
};

class SweepStopped : public testing::TestWithParam<SweepStopCase> {};

// A close while the old reports are being swept stops the sweep as it stops
// the split (ExtractStopped, which the window shows as a stopped run): the
// reports not yet taken stay numbered from 1 without a gap, since the sweep
// takes the last first, the mailbox and its table of contents keep every
// byte, and the next run takes the rest into the same batch.
TEST_P(SweepStopped, LeavesTheOldReportsFrom1WithoutAGapAndTheMailboxWhole)
{
    const SweepStopCase& c = GetParam();
    Scene scene;
    const std::string mailbox = numberedMessages(2);
    test::writeFile(scene.mailbox(), mailbox);
    test::writeFile(scene.toc(), "old toc");
    constexpr std::uint64_t kOldReports = 112;  // names of 1 to 109 and beyond
    for (std::uint64_t n = 1; n <= kOldReports; ++n)
        test::writeFile(ReportFileName(scene.reports.path(), n), "old " + std::to_string(n));
    std::atomic<bool> stopRequested {false};
    test::FaultInjectingFileSystem files;
    std::vector<std::string> moved;
    files.beforeCall = [&](std::uint64_t, const std::string& what) {
        if (what == c.stopAt)
            stopRequested = true;
        if (what.rfind("moveName _spamcop_", 0) == 0)
            moved.push_back(what.substr(9, what.find(' ', 9) - 9));
    };
    ExtractOutcome outcome;
    ExtractInputs inputs{scene.folders.EudoraSpamMailboxLocation, scene.folders.SpamcopReportingFileLocation,
                         ExtractWatch{&stopRequested, nullptr, &outcome}};

    EXPECT_THROW(extractEmailMessages(scene.folders, inputs, files), ExtractStopped);

    // What was taken waits in the taking folder, or, once the sweep is
    // done, in the kept one.
    const std::string_view takenTo = c.reportsLeft == 0 ? kKeptFolderName : kTakingFolderName;
    EXPECT_EQ(test::folderEntries(scene.reports.path()),
              c.reportsLeft == kOldReports ? reportNames(1, kOldReports) : reportNames(1, c.reportsLeft, {takenTo}));
    for (std::uint64_t n = 1; n <= c.reportsLeft; ++n)
        EXPECT_EQ(test::readFile(ReportFileName(scene.reports.path(), n)), "old " + std::to_string(n));
    EXPECT_EQ(scene.sweepFolderEntries(takenTo), reportNames(c.reportsLeft + 1, kOldReports));
    ASSERT_EQ(moved.size(), kOldReports - c.reportsLeft);
    if (!moved.empty()) {
        EXPECT_EQ(moved.front(), ReportFileName("", kOldReports));  // the last one first
    }
    EXPECT_EQ(test::readFile(scene.mailbox()), mailbox);
    EXPECT_EQ(test::readFile(scene.toc()), "old toc");
    EXPECT_FALSE(outcome.countKnown);
    EXPECT_FALSE(outcome.emptyingBegun);

    // The next run takes the rest into the same folder: the whole batch is
    // kept.
    scene.run();
    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 2, {kKeptFolderName}));
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_2.scx"), "message 2\r\n");
    EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, kOldReports));
    for (std::uint64_t n = 1; n <= kOldReports; ++n)
        EXPECT_EQ(test::readFile(sweepFolder(scene.reports.path(), kKeptFolderName) + "/" + ReportFileName("", n)),
                  "old " + std::to_string(n));
    scene.expectMailboxReset();
}

INSTANTIATE_TEST_SUITE_P(Extract, SweepStopped,
                         testing::ValuesIn(std::vector<SweepStopCase> {
                             {"WhileLookingForTheLastOne", "fileExists _spamcop_50.scx", 112},
                             {"AtTheFirstMove", "moveName _spamcop_112.scx to _spamcop_112.scx", 111},
                             {"AtAHundredAndFifth", "moveName _spamcop_05.scx to _spamcop_05.scx", 104},
                             {"AtTheSecondReport", "moveName _spamcop_2.scx to _spamcop_2.scx", 1},
                             // The sweep is done; the split takes the stop
                             // before its first report.
                             {"AtTheLastMove", "moveName _spamcop_1.scx to _spamcop_1.scx", 0},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Splits `mailbox` and compares every report file with the reference; a
// mailbox the reference does not accept fails with 103 and stays whole.
void expectReportsOfTheReference(const std::string& mailbox)
{
    Scene scene;
    test::writeFile(scene.mailbox(), mailbox);

    scene.run();

    if (!test::modelAcceptsMailbox(mailbox)) {
        ASSERT_EQ(scene.refusal, ExtractRefusal::NotAMailbox);
        ASSERT_EQ(scene.code, io_code::kFileNotOpen);
        ASSERT_EQ(test::readFile(scene.mailbox()), mailbox);
        return;
    }
    ASSERT_EQ(scene.code, 0);
    const std::vector<std::string> expected = modelReports(mailbox);
    ASSERT_EQ(scene.count, expected.size());
    for (std::size_t n = 1; n <= expected.size(); ++n)
        ASSERT_EQ(test::readFile(ReportFileName(scene.reports.path(), n)), expected[n - 1]) << n;
}

// Random mailboxes, some larger than the read buffers, against the in-memory
// reference: separators and CRs fall on every kind of boundary.
TEST(Extract, RandomMailboxesMatchTheReference)
{
    std::mt19937 random(20261215);
    const std::string pieces[] = {"From ???@???", "From ???@?", "\r", "\n", "\r\n", "x", "From ", "??@???",
                                  "\x1a", std::string(1, '\0'), "Subject: spam", std::string(5000, 'b')};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string mailbox = "From ???@???";
        const int pieceCount = round < 35 ? 1 + static_cast<int>(random() % 200) : 60000;
        for (int i = 0; i < pieceCount; ++i)
            mailbox += pieces[random() % std::size(pieces)];
        expectReportsOfTheReference(mailbox);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// Messages of ordinary lines, each far larger than the read and write
// buffers, in every style of line end: the common case, where whole runs of
// lines go over at once, against the reference.
TEST(Extract, LargeMessagesOfOrdinaryLinesMatchTheReference)
{
    for (const std::string style : {"CR LF", "LF", "mixed"}) {
        SCOPED_TRACE(style);
        std::mt19937 random(20261214);
        std::string mailbox;
        for (std::size_t message = 1; message <= 4; ++message) {
            mailbox += "From ???@??? Mon Dec 14 10:00:00 2026\r\n";
            while (mailbox.size() < message * 300000) {
                std::string line(58 + random() % 21, static_cast<char>('a' + random() % 26));
                if (random() % 50 == 0)
                    line.replace(0, 5, "From ");
                const bool crLf = style == "CR LF" || (style == "mixed" && random() % 2 == 0);
                mailbox += line + (crLf ? "\r\n" : "\n");
            }
        }
        expectReportsOfTheReference(mailbox);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(Extract, MissingReportFolderFails3WithTheMailboxUntouched)
{
    Scene scene;
    test::writeFile(scene.mailbox(), "From ???@???\r\nbody\r\n");

    scene.runWithEditTexts(scene.mail.path(), scene.mail.path() + "missing/");

    EXPECT_EQ(scene.code, io_code::kInvalidFilename);
    EXPECT_EQ(test::readFile(scene.mailbox()), "From ???@???\r\nbody\r\n");
    EXPECT_FALSE(test::fileExists(scene.toc()));
    EXPECT_EQ(scene.toldCount, std::nullopt);
}

TEST(Extract, MailboxHeldByAnotherProgramFails32)
{
    Scene scene;
    test::writeFile(scene.mailbox(), "From ???@???\r\nbody\r\n");
    test::LockHoldingChild otherProgram(scene.mailbox(), true);
    ASSERT_TRUE(otherProgram.holding());

    scene.run();

    EXPECT_EQ(scene.code, io_code::kSharingViolation);
    EXPECT_EQ(scene.refusal, ExtractRefusal::None);  // held by another program, not refused by the action
    EXPECT_EQ(test::readFile(scene.mailbox()), "From ???@???\r\nbody\r\n");
}

TEST(Extract, ReportFolderHeldByAnotherCopyFails32AndChangesNothing)
{
    Scene scene;
    test::writeFile(scene.mailbox(), "From ???@???\r\nbody\r\n");
    test::writeFile(scene.reports / "_spamcop_1.scx", "an earlier report\r\n");
    const auto otherCopy = test::LockHoldingChild::holdingFolder(scene.reports.path());
    ASSERT_TRUE(otherCopy->holding());

    scene.run();

    EXPECT_EQ(scene.code, io_code::kSharingViolation);
    EXPECT_EQ(scene.refusal, ExtractRefusal::None);  // held by another program, not refused by the action
    EXPECT_EQ(test::readFile(scene.mailbox()), "From ???@???\r\nbody\r\n");
    EXPECT_FALSE(test::fileExists(scene.toc()));
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_1.scx"), "an earlier report\r\n");
    EXPECT_EQ(test::folderEntries(scene.reports.path()), std::vector<std::string>{"_spamcop_1.scx"});
    EXPECT_EQ(scene.toldCount, std::nullopt);
}

// Another copy of the program tries to take the report folder at the first
// move of the sweep and again when the mailbox is opened to be emptied:
// both times the folder is still this run's.
TEST(Extract, TheReportFolderIsHeldFromTheSweepToTheReset)
{
    struct OtherCopyTries : ForwardingFileSystem {
        std::string reportFolder;
        std::vector<std::string> triedAt;
        std::vector<std::string> takenAt;
        void tryToTake(const std::string& moment)
        {
            triedAt.push_back(moment);
            if (test::LockHoldingChild::holdingFolder(reportFolder)->holding())
                takenAt.push_back(moment);
        }
        int moveName(const std::string& from, const std::string& to) override
        {
            if (std::find(triedAt.begin(), triedAt.end(), "sweep") == triedAt.end())
                tryToTake("sweep");
            return ForwardingFileSystem::moveName(from, to);
        }
        int open(const std::string& path, OpenMode mode, Handle& handle) override
        {
            if (mode == OpenMode::WriteKeep || mode == OpenMode::RecordKeep)
                tryToTake("reset");
            return ForwardingFileSystem::open(path, mode, handle);
        }
    } otherCopy;
    Scene scene;
    otherCopy.reportFolder = scene.reports.path();
    test::writeFile(scene.mailbox(), "From ???@???\r\nbody\r\n");
    test::writeFile(scene.reports / "_spamcop_1.scx", "an earlier report\r\n");

    scene.run(otherCopy);

    EXPECT_EQ(scene.code, 0);
    EXPECT_EQ(std::count(otherCopy.triedAt.begin(), otherCopy.triedAt.end(), "sweep"), 1);
    EXPECT_GE(std::count(otherCopy.triedAt.begin(), otherCopy.triedAt.end(), "reset"), 1);
    EXPECT_EQ(otherCopy.takenAt, std::vector<std::string>{});
    EXPECT_TRUE(test::LockHoldingChild::holdingFolder(scene.reports.path())->holding());
}

// Every entry of a folder with what it is and holds: a link is told as one,
// a folder by its entries, so that any change shows.
std::vector<std::string> folderState(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    for (const std::string& name : test::folderEntries(folder)) {
        const std::string path = folder + name;
        std::string state = name + (fs::is_symlink(path) ? " link" : "") + ": ";
        if (fs::is_directory(path))
            state += "folder of " + std::to_string(test::folderEntries(path + "/").size());
        else if (fs::is_regular_file(path))
            state += test::readFile(path);
        else
            state += test::fileExists(path) ? "(no file)" : "(leads nowhere)";
        entries.push_back(state);
    }
    return entries;
}

// A file of the mailbox folder, the mailbox or its table of contents, and a
// file that a run writes or sweeps lead to one file, made with the system's
// own links: the sweep would delete the messages and the split write over
// them, or the reset would write the table of contents over a report or the
// emptied mailbox. Each run ends with 32 before anything changes.
struct LinkedMailboxFile {
    const char* name;
    bool symbolic;
    bool tableOfContents;       // the file of the mailbox folder linked: else the mailbox
    bool ownFileIsTheLink;      // else the other name is the link to it
    std::uint64_t linkedNumber; // the report number whose name is linked; 0: the mailbox
    std::vector<std::uint64_t> otherReports;
    bool linkLeadsNowhere = false;  // a symbolic link to a name that holds no file yet
    friend void PrintTo(const LinkedMailboxFile& row, std::ostream* out) { *out << row.name; }
};

class LinkedMailboxFiles : public testing::TestWithParam<LinkedMailboxFile> {};

TEST_P(LinkedMailboxFiles, Fail32AndChangeNothing)
{
    namespace fs = std::filesystem;
    const LinkedMailboxFile& row = GetParam();
    Scene scene;
    const std::string messages = "From ???@???\r\none\r\nFrom ???@???\r\ntwo\r\n";
    for (std::uint64_t n : row.otherReports)
        test::writeFile(ReportFileName(scene.reports.path(), n), "old " + std::to_string(n));
    const std::string own = row.tableOfContents ? scene.toc() : scene.mailbox();
    const std::string other =
        row.linkedNumber == 0 ? scene.mailbox() : ReportFileName(scene.reports.path(), row.linkedNumber);
    const std::string file = row.ownFileIsTheLink ? other : own;
    const std::string link = row.ownFileIsTheLink ? own : other;
    const bool linksTheMailbox = file == scene.mailbox() || link == scene.mailbox();
    if (!row.linkLeadsNowhere)
        test::writeFile(file, linksTheMailbox ? messages : file == scene.toc() ? "old toc" : "old report");
    if (!linksTheMailbox)
        test::writeFile(scene.mailbox(), messages);
    if (row.symbolic) {
        std::error_code error;
        fs::create_symlink(file, link, error);
        if (error)
            GTEST_SKIP() << "this system makes no symbolic link here (" << error.message()
                         << "; Wine 8 has none, and Windows asks for a privilege or developer mode)";
    } else {
        std::error_code error;
        fs::create_hard_link(file, link, error);
        ASSERT_FALSE(error) << error.message();
    }
    const std::vector<std::string> mailFolderBefore = folderState(scene.mail.path());
    const std::vector<std::string> reportFolderBefore = folderState(scene.reports.path());

    // The first click, and a retry after its error box.
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        scene.run();

        scene.expectRefused(row.linkedNumber == 0 ? ExtractRefusal::TocIsTheMailbox : ExtractRefusal::ReportIsTheMailbox);
        EXPECT_EQ(test::readFile(scene.mailbox()), messages);
        EXPECT_EQ(folderState(scene.mail.path()), mailFolderBefore);
        EXPECT_EQ(folderState(scene.reports.path()), reportFolderBefore);
        EXPECT_EQ(scene.toldCount, std::nullopt);
    }
}

std::vector<std::uint64_t> numbersUpTo(std::uint64_t last)
{
    std::vector<std::uint64_t> all;
    for (std::uint64_t n = 1; n <= last; ++n)
        all.push_back(n);
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Extract, LinkedMailboxFiles,
    testing::ValuesIn(std::vector<LinkedMailboxFile>{
        {"MailboxIsASymbolicLinkToTheFirstReport", true, false, true, 1, {2}},
        {"MailboxIsAHardLinkOfTheFirstReport", false, false, true, 1, {2}},
        {"ASymbolicLinkToTheMailboxInTheSweepsRun", true, false, false, 2, {1}},
        // Number 105 is "_spamcop_05.scx", which the split writes for the
        // 105th message; the sweep stops at the missing first name.
        {"AHardLinkOfTheMailboxBeyondTheSweepsGap", false, false, false, 105, {3}},
        {"AHardLinkOfTheMailboxAfterTheRepeatedNames", false, false, false, 110, numbersUpTo(109)},
        {"TocIsASymbolicLinkToTheFirstReport", true, true, true, 1, {2}},
        {"TocIsAHardLinkOfTheFirstReport", false, true, true, 1, {2}},
        {"TocIsASymbolicLinkToAReportNameThatHoldsNoFile", true, true, true, 1, {}, true},
        {"ASymbolicLinkToTheTocInTheSweepsRun", true, true, false, 2, {1}},
        {"AHardLinkOfTheTocBeyondTheSweepsGap", false, true, false, 105, {3}},
        {"AHardLinkOfTheTocAfterTheRepeatedNames", false, true, false, 110, numbersUpTo(109)},
        {"TocIsASymbolicLinkToTheMailbox", true, true, true, 0, {1}},
        {"TocIsAHardLinkOfTheMailbox", false, true, true, 0, {1}},
        {"MailboxIsASymbolicLinkToTheToc", true, true, false, 0, {1}},
        // An old report past the sweep's gap, which no name the run looks at
        // by number reaches: the reset would write its block over it.
        {"TocIsASymbolicLinkToAnOldReportPastTheSweepsGap", true, true, true, 150, {1, 2, 3}},
        {"TocIsAHardLinkOfAnOldReportPastTheSweepsGap", false, true, true, 150, {1, 2, 3}},
        {"AnOldReportPastTheSweepsGapIsASymbolicLinkToTheToc", true, true, false, 150, {1, 2, 3}},
    }),
    [](const testing::TestParamInfo<LinkedMailboxFile>& testCase) { return std::string(testCase.param.name); });

// A table of contents that is a symbolic link to a report name past every
// name a run looks at by number (the 111th report's, beyond the sweep's gap),
// holding no file yet: opening the table of contents makes the report's file,
// found among the folder's report names, and the run ends before anything
// changes, the file it made removed again and the link left leading nowhere.
TEST(Extract, ATableOfContentsLinkedToAReportNameThatHoldsNoFileKeepsTheMailbox)
{
    Scene scene;
    const std::string mailbox = numberedMessages(111);
    test::writeFile(scene.mailbox(), mailbox);
    std::error_code error;
    std::filesystem::create_symlink(ReportFileName(scene.reports.path(), 111), scene.toc(), error);
    if (error)
        GTEST_SKIP() << "this system makes no symbolic link here (" << error.message() << ")";

    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        scene.run();

        scene.expectRefused(ExtractRefusal::ReportIsTheMailbox);
        EXPECT_EQ(test::readFile(scene.mailbox()), mailbox);
        EXPECT_EQ(test::folderEntries(scene.reports.path()), std::vector<std::string>{});
#ifndef _WIN32
        EXPECT_TRUE(std::filesystem::is_symlink(scene.toc()));  // Wine shows a link of Linux as a plain file
#endif
    }
}

// A table of contents that cannot be written is found out before the sweep:
// the run, and a retry after its error box, end there with the code and
// change nothing; once it is mended, a run writes every message out.
struct UnwritableToc {
    const char* name;
    // Makes the table of contents so; false where this system cannot.
    std::function<bool(Scene&)> make;
    std::function<void(Scene&)> mend;
    int code;  // 0: written through all the same
    friend void PrintTo(const UnwritableToc& row, std::ostream* out) { *out << row.name; }
};

// Another program writing the table of contents, sharing reading alone:
// Windows refuses to open it for writing beside that program; on POSIX the
// table of contents, a record file, is shared with everyone and written.
#ifdef _WIN32
constexpr int kTocBesideAWriter = io_code::kSharingViolation;
#else
constexpr int kTocBesideAWriter = 0;
#endif

std::shared_ptr<test::LockHoldingChild> tocWriter;

const UnwritableToc kUnwritableTocs[] = {
    {"ReadOnly",
     [](Scene& scene) {
         test::writeFile(scene.toc(), "old toc");
#ifdef _WIN32
         return test::makeReadOnly(scene.toc());
#else
         return ::chmod(scene.toc().c_str(), 0444) == 0;
#endif
     },
     [](Scene& scene) {
#ifdef _WIN32
         ::SetFileAttributesA(scene.toc().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
         ::chmod(scene.toc().c_str(), 0644);
#endif
     },
     io_code::kAccessDenied},
    {"AFolder",
     [](Scene& scene) {
         std::filesystem::create_directory(scene.toc());
         test::writeFile(scene.toc() + "/notes.txt", "a person's notes");
         return true;
     },
     [](Scene& scene) { std::filesystem::remove_all(scene.toc()); }, io_code::kAccessDenied},
    {"HeldByAnotherProgram",
     [](Scene& scene) {
         test::writeFile(scene.toc(), "old toc");
         tocWriter = std::make_shared<test::LockHoldingChild>(scene.toc(), true);
         return tocWriter->holding();
     },
     [](Scene&) { tocWriter.reset(); }, kTocBesideAWriter},
#ifndef _WIN32
    {"APipe", [](Scene& scene) { return ::mkfifo(scene.toc().c_str(), 0666) == 0; },
     [](Scene& scene) { ::unlink(scene.toc().c_str()); }, io_code::kAccessDenied},
    // None yet, and none may be made: it cannot be made before the sweep.
    {"MissingInAFolderThatMayNotBeWritten", [](Scene& scene) { return ::chmod(scene.mail.path().c_str(), 0555) == 0; },
     [](Scene& scene) { ::chmod(scene.mail.path().c_str(), 0755); }, io_code::kAccessDenied},
#endif
};

class UnwritableTocs : public testing::TestWithParam<UnwritableToc> {};

TEST_P(UnwritableTocs, EndTheRunBeforeTheSweepAndLoseNothing)
{
    const UnwritableToc& row = GetParam();
    Scene scene;
    const std::string messages = "From ???@???\r\none\r\nFrom ???@???\r\ntwo\r\nFrom ???@???\r\nthree\r\n";
    test::writeFile(scene.mailbox(), messages);
    for (std::uint64_t n = 1; n <= 2; ++n)
        test::writeFile(ReportFileName(scene.reports.path(), n), "an earlier report " + std::to_string(n));
    if (!row.make(scene)) {
        row.mend(scene);
#ifdef _WIN32
        GTEST_SKIP() << test::kReadOnlyIgnored;
#else
        GTEST_SKIP() << "this system cannot make it";
#endif
    }
    const std::vector<std::string> mailFolderBefore = folderState(scene.mail.path());
    const std::vector<std::string> reportFolderBefore = folderState(scene.reports.path());

    for (int click = 1; click <= (row.code == 0 ? 1 : 2); ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
#ifdef _WIN32
        scene.run();
        const int code = scene.code;
#else
        // As a user: root's powers over permissions given up, in a child that
        // an alarm ends should an open wait for a pipe's other end.
        const int code = test::runInChild([&] {
            ::alarm(5);
            if (!test::dropFileAccessPowers())
                return 254;
            scene.run();
            return scene.code;
        });
#endif
        EXPECT_EQ(code, row.code);
        if (row.code == 0)
            break;
        EXPECT_EQ(folderState(scene.mail.path()), mailFolderBefore);
        EXPECT_EQ(folderState(scene.reports.path()), reportFolderBefore);
    }
    row.mend(scene);
    if (row.code != 0)
        scene.run();

    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 3, {kKeptFolderName}));
    EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 2));
    const std::vector<std::string> expected = modelReports(messages);
    for (std::uint64_t n = 1; n <= 3; ++n)
        EXPECT_EQ(test::readFile(ReportFileName(scene.reports.path(), n)), expected[n - 1]);
    scene.expectMailboxReset();
}

INSTANTIATE_TEST_SUITE_P(Extract, UnwritableTocs, testing::ValuesIn(kUnwritableTocs),
                         [](const testing::TestParamInfo<UnwritableToc>& testCase) { return testCase.param.name; });

// A mailbox whose lines end in lone CRs, as classic Mac OS mail programs
// write them, is one line by the line rules: the run ends with 103 before
// anything of the mailbox changes, and once its line ends are made LF it
// splits. A separator line ending in CR CR LF is still one line of its own.
TEST(Extract, AMailboxOfLoneCrLineEndsFails103UntilConverted)
{
    Scene scene;
    const std::string mailbox = "From ???@??? Mon Dec 14 10:00:00 2026\rSubject: one\r\rbody one\r"
                                "From ???@??? Mon Dec 14 10:01:00 2026\rSubject: two\r\rbody two\r";
    test::writeFile(scene.mailbox(), mailbox);
    test::writeFile(scene.toc(), "old toc");

    scene.run();

    scene.expectRefused(ExtractRefusal::NotAMailbox);
    EXPECT_EQ(test::readFile(scene.mailbox()), mailbox);
    EXPECT_EQ(test::readFile(scene.toc()), "old toc");
    EXPECT_EQ(scene.toldCount, std::nullopt);
    EXPECT_EQ(test::folderEntries(scene.reports.path()), std::vector<std::string>{});

    std::string converted = mailbox;  // what tr '\r' '\n' makes of it
    std::replace(converted.begin(), converted.end(), '\r', '\n');
    test::writeFile(scene.mailbox(), converted);
    scene.run();

    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(scene.count, 2u);
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_1.scx"), "Subject: one\r\n\r\nbody one\r\n");
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_2.scx"), "Subject: two\r\n\r\nbody two\r\n");

    test::writeFile(scene.mailbox(), "From ???@???\r\r\nSubject: three\r\n");
    scene.run();

    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_1.scx"), "Subject: three\r\n");
}

// Messages of `count` lines "Subject: n", "", "body n", each line ended by
// `lineEnd`, numbered from `first`; the separator line ends in
// `separatorEnd`.
std::string messagesEndingIn(int first, int count, const std::string& separatorEnd, const std::string& lineEnd)
{
    std::string mailbox;
    for (int n = first; n < first + count; ++n)
        mailbox += "From ???@??? Mon Dec 14 10:0" + std::to_string(n % 10) + ":00 2026" + separatorEnd + "Subject: " +
                   std::to_string(n) + lineEnd + lineEnd + "body " + std::to_string(n) + lineEnd;
    return mailbox;
}

struct LoneCrLayout {
    const char* name;
    std::string mailbox;
    std::vector<std::string> reports;  // none: refused with 103
    friend void PrintTo(const LoneCrLayout& row, std::ostream* out) { *out << row.name; }
};

// A 256 KiB read block that ends in a lone CR, the separator prefix right
// after it in the next block.
std::string loneCrBeforeASeparatorOnABlockBoundary()
{
    std::string mailbox = "From ???@???\r\n";
    mailbox += std::string(256 * 1024 - mailbox.size() - 1, 'x') + "\rFrom ???@??? 2\r\ntwo\r\n";
    return mailbox;
}

// Mailboxes whose lines end in lone CRs after the first line, or in part:
// the line rules would merge their messages into the lines before them, so
// the run ends with 103 and no report of it, the mailbox and its table of
// contents whole. A lone CR elsewhere in a line is dropped and the mailbox
// split and emptied.
const LoneCrLayout kLoneCrLayouts[] = {
    // 3 CR LF messages, then 7 of lone CRs: once "Message count = 4" and 7 lost.
    {"ThreeCrLfMessagesThenSevenOfLoneCrs", messagesEndingIn(1, 3, "\r\n", "\r\n") + messagesEndingIn(4, 7, "\r", "\r"), {}},
    // Once one report with every message merged into it.
    {"LoneCrsWithOnlyTheFirstLineEndingInLf", messagesEndingIn(1, 5, "\n", "\r"), {}},
    {"ASeparatorLineThatGoesOnAfterALoneCr", "From ???@???\r\none\r\nFrom ???@??? 2\rSubject: two\r\ntwo\r\n", {}},
    {"AFirstLineThatIsASeparatorGoingOnAfterALoneCr", "From ???@???\r\nFrom ???@??? 2\rtwo\r\n", {}},
    {"ALoneCrBeforeTheSeparatorPrefixOnABlockBoundary", loneCrBeforeASeparatorOnABlockBoundary(), {}},
    {"ALoneCrInsideOrdinaryLinesIsDropped",
     "From ???@???\r\nab\rcd\r\nx\rFrom ???@?? near\r\n\rtail\nFrom ???@??? 2\r\r\ntwo\r\r",
     {"abcd\r\nxFrom ???@?? near\r\ntail\r\n", "two\r\n"}},
};

class LoneCrLayouts : public testing::TestWithParam<LoneCrLayout> {};

TEST_P(LoneCrLayouts, EndWith103AndNoReportOrSplitWithTheCrsDropped)
{
    const LoneCrLayout& row = GetParam();
    Scene scene;
    test::writeFile(scene.mailbox(), row.mailbox);
    test::writeFile(scene.toc(), "old toc");
    test::writeFile(scene.reports / "_spamcop_1.scx", "old report");

    scene.run();

    EXPECT_EQ(modelReports(row.mailbox), row.reports);
    if (row.reports.empty()) {
        scene.expectRefused(ExtractRefusal::NotAMailbox);
        EXPECT_EQ(test::readFile(scene.mailbox()), row.mailbox);
        EXPECT_EQ(test::readFile(scene.toc()), "old toc");
        EXPECT_EQ(scene.toldCount, std::nullopt);
        EXPECT_EQ(test::folderEntries(scene.reports.path()), reportNames(1, 0, {kKeptFolderName}));
        EXPECT_EQ(scene.sweepFolderEntries(), reportNames(1, 1));
        return;
    }
    ASSERT_EQ(scene.code, 0);
    ASSERT_EQ(scene.count, row.reports.size());
    for (std::uint64_t n = 1; n <= row.reports.size(); ++n)
        EXPECT_EQ(test::readFile(ReportFileName(scene.reports.path(), n)), row.reports[n - 1]) << n;
    scene.expectMailboxReset();
}

INSTANTIATE_TEST_SUITE_P(Extract, LoneCrLayouts, testing::ValuesIn(kLoneCrLayouts),
                         [](const testing::TestParamInfo<LoneCrLayout>& testCase) { return std::string(testCase.param.name); });

// A stop whose close of the mailbox fails: the run's reports are removed all
// the same, and the run ends as stopped.
TEST(Extract, AStopRemovesTheReportsWhateverTheMailboxsCloseFinds)
{
    Scene scene;
    const std::string mailbox = numberedMessages(3);
    test::writeFile(scene.mailbox(), mailbox);
    test::writeFile(scene.toc(), "old toc");
    std::atomic<bool> stopRequested {false};
    std::uint64_t mailboxClose = 0;
    auto stopRun = [&](test::FaultInjectingFileSystem& files) {
        stopRequested = false;
        files.beforeCall = [&](std::uint64_t call, const std::string& what) {
            if (what == "open(WriteReplace) _spamcop_2.scx")
                stopRequested = true;
            if (stopRequested && what == "close _spam.mbx" && mailboxClose == 0)
                mailboxClose = call;
        };
        ExtractInputs inputs{scene.folders.EudoraSpamMailboxLocation, scene.folders.SpamcopReportingFileLocation,
                             ExtractWatch{&stopRequested, nullptr}};
        EXPECT_THROW(extractEmailMessages(scene.folders, inputs, files), ExtractStopped);
    };
    test::FaultInjectingFileSystem looking;
    stopRun(looking);
    ASSERT_NE(mailboxClose, 0u);

    test::FaultInjectingFileSystem failing;
    failing.injectAt(mailboxClose, test::FaultInjectingFileSystem::Fault::FailOnce, io_code::kHostErrorBase + 5);
    stopRun(failing);

    EXPECT_EQ(failing.failedCallText(), "close _spam.mbx");
    EXPECT_EQ(test::folderEntries(scene.reports.path()), std::vector<std::string>{});
    EXPECT_EQ(test::readFile(scene.mailbox()), mailbox);
    EXPECT_EQ(test::readFile(scene.toc()), "old toc");
}

#ifndef _WIN32
// POSIX links and pipes; the Windows host layer has tests of its own for these.

// Links left at report names beyond the gap where the sweep stops: every
// message gets its own report and no file outside the report folder changes.
TEST(Extract, LinksAtReportNamesAreReplacedNotWrittenThrough)
{
    Scene scene;
    TempFolder elsewhere;
    test::writeFile(elsewhere / "precious.txt", "precious\n");
    test::writeFile(elsewhere / "linked.txt", "linked\n");
    test::writeFile(scene.reports / "_spamcop_1.scx", "old 1\r\n");
    // no _spamcop_2.scx: the sweep stops here
    ASSERT_EQ(::symlink((elsewhere / "precious.txt").c_str(), (scene.reports / "_spamcop_3.scx").c_str()), 0);
    ASSERT_EQ(::link((elsewhere / "linked.txt").c_str(), (scene.reports / "_spamcop_4.scx").c_str()), 0);
    ASSERT_EQ(::symlink("_spamcop_3.scx", (scene.reports / "_spamcop_5.scx").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere / "made.txt").c_str(), (scene.reports / "_spamcop_6.scx").c_str()), 0);
    std::string mailbox;
    for (int n = 1; n <= 6; ++n)
        mailbox += "From ???@???\r\nmessage " + std::to_string(n) + "\r\n";
    test::writeFile(scene.mailbox(), mailbox);

    scene.run();

    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(scene.count, 6u);
    for (int n = 1; n <= 6; ++n) {
        const std::string report = scene.reports / ("_spamcop_" + std::to_string(n) + ".scx");
        struct stat info {};
        ASSERT_EQ(::lstat(report.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_nlink == 1) << report;
        EXPECT_EQ(test::readFile(report), "message " + std::to_string(n) + "\r\n");
    }
    EXPECT_EQ(test::readFile(elsewhere / "precious.txt"), "precious\n");
    EXPECT_EQ(test::readFile(elsewhere / "linked.txt"), "linked\n");
    EXPECT_EQ(test::folderEntries(elsewhere.path()), (std::vector<std::string>{"linked.txt", "precious.txt"}));
}
#endif

// The host would cut the report folder at its NUL byte and write every report
// into the one file named before it.
TEST(Extract, ANulByteInTheReportFolderFails3AndLosesNothing)
{
    Scene scene;
    test::writeFile(scene.mailbox(), "From ???@???\r\none\r\nFrom ???@???\r\ntwo\r\n");
    test::writeFile(scene.reports / "notes", "a person's notes\n");

    scene.runWithEditTexts(scene.mail.path(), scene.reports / std::string("notes\0/", 7));

    EXPECT_EQ(scene.code, io_code::kInvalidFilename);
    EXPECT_EQ(test::readFile(scene.mailbox()), "From ???@???\r\none\r\nFrom ???@???\r\ntwo\r\n");
    EXPECT_EQ(test::readFile(scene.reports / "notes"), "a person's notes\n");
    EXPECT_EQ(test::folderEntries(scene.reports.path()), std::vector<std::string>{"notes"});
}

#ifndef _WIN32
TEST(Extract, AMailboxThatIsAPipeFails5AtOnceAndStaysAsItIs)
{
    Scene scene;
    ASSERT_EQ(::mkfifo(scene.mailbox().c_str(), 0666), 0);
    // In a child that an alarm ends: an action that waits for a writer to
    // the pipe fails the test instead of holding it up.
    const int code = test::runInChild([&] {
        ::alarm(5);
        scene.run();
        return scene.code;
    });
    EXPECT_EQ(code, io_code::kAccessDenied);
    struct stat info {};
    ASSERT_EQ(::lstat(scene.mailbox().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(test::fileExists(scene.toc()));
}
#endif

// Another program that appends a message to `mailbox` after the split, just
// before the reset opens it for emptying.
struct AppendingBeforeReset : test::ForwardingFileSystem {
    std::string mailbox;
    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        if (mode == OpenMode::WriteKeep && path == mailbox)
            test::appendFile(mailbox, "From ???@???\r\nlate arrival\r\n");
        return ForwardingFileSystem::open(path, mode, handle);
    }
};

// Another program appends a message after the split and before the reset:
// the mailbox keeps every byte and the action says why it stopped.
TEST(Extract, MailboxThatGrewAfterTheSplitIsNotEmptied)
{
    AppendingBeforeReset appending;
    Scene scene;
    appending.mailbox = scene.mailbox();
    test::writeFile(scene.mailbox(), "From ???@???\r\nfirst\r\n");

    scene.run(appending);

    scene.expectRefused(ExtractRefusal::MailboxChanged);
    EXPECT_EQ(test::readFile(scene.mailbox()), "From ???@???\r\nfirst\r\nFrom ???@???\r\nlate arrival\r\n");
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_1.scx"), "first\r\n");

    scene.run();  // the next click takes both
    ASSERT_EQ(scene.code, 0);
    EXPECT_EQ(test::readFile(scene.reports / "_spamcop_2.scx"), "late arrival\r\n");
    scene.expectMailboxReset();
}

// Another program writes the table of contents after the run opened it, just
// before the reset: the mailbox keeps every byte, and the refusal says that
// the table of contents changed, not the mailbox.
TEST(Extract, ATableOfContentsWrittenDuringTheRunKeepsTheMailbox)
{
    struct WritingTheTocBeforeReset : test::ForwardingFileSystem {
        std::string mailbox;
        std::string toc;
        int open(const std::string& path, OpenMode mode, Handle& handle) override
        {
            if (mode == OpenMode::WriteKeep && path == mailbox)
                test::writeFile(toc, "another program's table of contents");
            return ForwardingFileSystem::open(path, mode, handle);
        }
    } writing;
    Scene scene;
    writing.mailbox = scene.mailbox();
    writing.toc = scene.toc();
    test::writeFile(scene.mailbox(), "From ???@???\r\nfirst\r\n");
    test::writeFile(scene.toc(), "old toc");

    scene.run(writing);

    scene.expectRefused(ExtractRefusal::TocChanged);
    EXPECT_EQ(test::readFile(scene.mailbox()), "From ???@???\r\nfirst\r\n");
    EXPECT_EQ(test::readFile(scene.toc()), "another program's table of contents");
}

// A flush that fails, whether the final one, one made in the background while
// reports were still being written, or the start of the background flushing,
// ends the action with its code before the mailbox is touched. When both the
// background and the final flush fail, the earlier failure is told.
TEST(Extract, ReportsAreFlushedToStorageBeforeTheMailboxIsEmptied)
{
    enum class Failing { Final, Background, Both, Start };
    constexpr int kBackgroundFailure = io_code::kHostErrorBase + 5;
    constexpr int kFinalFailure = io_code::kHostErrorBase + 6;
    struct FailingFlush : test::ForwardingFileSystem {
        Failing failing;
        int flushStorage(const std::string& folder) override
        {
            if (failing == Failing::Final || failing == Failing::Both)
                return kFinalFailure;
            return ForwardingFileSystem::flushStorage(folder);
        }
        int startStorageFlush(const std::string& folder, Handle& handle) override
        {
            if (failing == Failing::Start)
                return kBackgroundFailure;
            return ForwardingFileSystem::startStorageFlush(folder, handle);
        }
        int stopStorageFlush(Handle flusher) override
        {
            const int code = ForwardingFileSystem::stopStorageFlush(flusher);
            const bool backgroundFails = failing == Failing::Background || failing == Failing::Both;
            return backgroundFails ? kBackgroundFailure : code;
        }
    };
    const struct {
        Failing failing;
        int expectedCode;
    } cases[] = {{Failing::Final, kFinalFailure},
                 {Failing::Background, kBackgroundFailure},
                 {Failing::Both, kBackgroundFailure},
                 {Failing::Start, kBackgroundFailure}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failing));
        FailingFlush failingFlush;
        failingFlush.failing = c.failing;
        Scene scene;
        test::writeFile(scene.mailbox(), "From ???@???\r\nbody\r\nFrom ???@???\r\ntwo\r\n");

        scene.run(failingFlush);

        EXPECT_EQ(scene.code, c.expectedCode);
        EXPECT_EQ(test::readFile(scene.mailbox()), "From ???@???\r\nbody\r\nFrom ???@???\r\ntwo\r\n");
        EXPECT_FALSE(test::fileExists(scene.toc()));
    }
}

#ifndef _WIN32
TEST(Extract, AccessRefusedLeavesTheMailboxWhole)
{
    Scene scene;
    const std::string mailbox = "From ???@???\r\nbody\r\n";
    test::writeFile(scene.mailbox(), mailbox);
    struct Case {
        const char* what;
        std::string path;
        mode_t mode;
    };
    const Case cases[] = {{"unreadable mailbox", scene.mailbox(), 0},
                          {"report folder that may not be written", scene.reports.path(), 0555}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(c.path.c_str(), c.mode);
        const int code = test::runInChild([&] {
            if (!test::dropFileAccessPowers())
                return 254;
            scene.run();
            return scene.code;
        });
        ::chmod(c.path.c_str(), S_ISDIR(c.mode) || c.mode == 0555 ? 0777 : 0666);
        EXPECT_EQ(code, io_code::kAccessDenied);
        EXPECT_EQ(test::readFile(scene.mailbox()), mailbox);
    }
}
#endif

// The action tells when it empties the mailbox, so that the window knows
// whether a failed run left anything a second run could lose. Failing each of
// its file calls in turn: as long as it has not told, the mailbox is whole.
TEST(Extract, TellsBeforeItEmptiesTheMailbox)
{
    const std::string mailbox = "From ???@???\r\none\r\nFrom ???@???\r\ntwo\r\n";
    for (std::uint64_t call = 1;; ++call) {
        SCOPED_TRACE(call);
        Scene scene;
        test::writeFile(scene.mailbox(), mailbox);
        test::FaultInjectingFileSystem failing;
        failing.injectAt(call, test::FaultInjectingFileSystem::Fault::FailOnce, io_code::kHostErrorBase + 5);
        ExtractOutcome outcome;
        ExtractInputs inputs{scene.folders.EudoraSpamMailboxLocation, scene.folders.SpamcopReportingFileLocation,
                             ExtractWatch{nullptr, nullptr, &outcome}};
        const int code = test::ioErrorCodeOf([&] { extractEmailMessages(scene.folders, inputs, failing); });
        const bool told = outcome.emptyingBegun;
        if (!told) {
            EXPECT_EQ(test::readFile(scene.mailbox()), mailbox);
        }
        if (!failing.reached()) {
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(told);
            EXPECT_GT(call, 10u);
            break;
        }
        // A failed emptying may have emptied it all the same.
        if (failing.failedCallText() == "truncate _spam.mbx") {
            EXPECT_TRUE(told);
        }
    }
}

// A mailbox that another program filled after the split is not emptied, and
// the action does not tell that it was.
TEST(Extract, AMailboxThatChangedIsNotToldAsEmptied)
{
    AppendingBeforeReset appending;
    Scene scene;
    appending.mailbox = scene.mailbox();
    test::writeFile(scene.mailbox(), "From ???@???\r\nfirst\r\n");
    ExtractOutcome outcome;
    ExtractInputs inputs{scene.folders.EudoraSpamMailboxLocation, scene.folders.SpamcopReportingFileLocation,
                         ExtractWatch{nullptr, nullptr, &outcome}};
    EXPECT_EQ(test::ioFailureOf([&] { extractEmailMessages(scene.folders, inputs, appending); }).refusal,
              ExtractRefusal::MailboxChanged);
    EXPECT_FALSE(outcome.emptyingBegun);
}

TEST(SpamMailboxReset, CreatesBothFilesByPlainConcatenation)
{
    TempFolder folder;
    const std::string noSeparator = folder.path() + "Eudora";  // names files beside the folder
    RecordFile toc;
    resetSpamMailbox(systemFileSystem(), extractFileNames({noSeparator, ""}), std::nullopt, toc);
    EXPECT_EQ(test::readFile(folder / "Eudora_spam.mbx"), "");
    EXPECT_EQ(test::readFile(folder / "Eudora_spam.toc"), kExpectedToc);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(SpamTocHeader), kSpamTocHeaderSize), kExpectedToc);
}

}  // namespace
}  // namespace corvinel
