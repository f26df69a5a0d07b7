#include "TestSupport.h"
#include "textfile/FolderLock.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"
#include "textfile/RecordFile.h"
#include "textfile/TextReader.h"
#include "textfile/TextWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <functional>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvinel {
namespace {

using test::TempFolder;

// Reads a whole file the way the program does: line after line until the
// end-of-input test says it has ended.
std::vector<std::string> readAllLines(const std::string& path)
{
    TextReader reader;
    reader.open(path);
    std::vector<std::string> lines;
    while (!reader.atEnd())
        lines.push_back(reader.readLine());
    reader.close();
    return lines;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class LineRules : public testing::TestWithParam<LineCase> {};

TEST_P(LineRules, FileReadsAsTheseLines)
{
    TempFolder folder;
    test::writeFile(folder / "in.txt", GetParam().bytes);
    EXPECT_EQ(readAllLines(folder / "in.txt"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    TextFile, LineRules,
    testing::ValuesIn(std::vector<LineCase>{
        {"Empty", "", {}},
        {"OneLineWithoutEnd", "abc", {"abc"}},
        {"LfEnds", "a\nb\n", {"a", "b"}},
        {"CrLfEnds", "a\r\nb\r\n", {"a", "b"}},
        {"MixedEnds", "a\r\nb\nc", {"a", "b", "c"}},
        {"EmptyLines", "\n\r\n\n", {"", "", ""}},
        {"LoneCrIsDropped", "a\rb\r\n", {"ab"}},
        {"CrCrLf", "a\r\r\n", {"a"}},
        {"CrAtEndOfFile", "a\r", {"a"}},
        {"OnlyCr", "\r", {""}},
        {"CtrlZIsAnOrdinaryByte", std::string("\x1a" "a\x1a" "b\n\x1a", 6), {"\x1a" "a\x1a" "b", "\x1a"}},
        {"NulAndHighBytesPass", std::string("\0\xff\xe9\n", 4), {std::string("\0\xff\xe9", 3)}},
    }),
    [](const testing::TestParamInfo<LineCase>& testCase) { return testCase.param.name; });

// Reads handed back at most `piece` bytes at a time, so that every byte can
// fall at an edge of the reader's buffer.
struct ReadsInPieces : ForwardingFileSystem {
    std::size_t piece = 1;
    int read(Handle h, char* buffer, std::size_t capacity, std::size_t& count) override
    {
        return ForwardingFileSystem::read(h, buffer, std::min(capacity, piece), count);
    }
};

struct LoneCrCase {
    const char* name;
    std::string bytes;
    std::vector<bool> lineBrokeAtLoneCr;  // for each line
    bool loneCrBeforeCd = false;          // a lone CR right before "cd" anywhere
    friend void PrintTo(const LoneCrCase& c, std::ostream* out) { *out << c.name; }
};

class LoneCrLineEnds : public testing::TestWithParam<LoneCrCase> {};

// Each line is read as the splitter reads a separator line: its first three
// bytes, then the rest skipped.
TEST_P(LoneCrLineEnds, AreToldForTheLineThatHoldsThem)
{
    TempFolder folder;
    test::writeFile(folder / "in.txt", GetParam().bytes);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{1} << 20}) {
        SCOPED_TRACE("reads of " + std::to_string(piece) + " bytes");
        ReadsInPieces pieces;
        pieces.piece = piece;
        TextReader reader(pieces);
        reader.open(folder / "in.txt");
        reader.watchForLoneCrBefore("cd");
        std::vector<bool> told;
        std::string head;
        while (!reader.atEnd()) {
            if (!reader.readLineHead(3, head))
                reader.skipRestOfLine();
            told.push_back(reader.lineBrokeAtLoneCr());
        }
        EXPECT_EQ(told, GetParam().lineBrokeAtLoneCr);
        EXPECT_EQ(reader.loneCrBeforeWatchedSeen(), GetParam().loneCrBeforeCd);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TextFile, LoneCrLineEnds,
    testing::ValuesIn(std::vector<LoneCrCase>{
        {"CrLf", "ab\r\ncd\n", {false, false}},
        {"CrCrLf", "ab\r\r\ncd\n", {false, false}},
        {"LoneCrThenMore", "ab\rcd\nef\n", {true, false}, true},
        {"CrCrThenMore", "ab\r\rcd\n", {true}, true},
        {"LoneCrThenPartOfTheWatched", "ab\rc\ncd\rc", {true, true}},
        {"LoneCrBeforeTheWatchedInALaterLine", "ab\ncd\nxyz\rcd\r\n", {false, false, true}, true},
        {"LoneCrInTheHead", "a\rbcd\n", {true}},
        {"LoneCrRightAfterTheHead", "abc\rd\n", {true}},
        {"CrsAtTheEndOfTheInput", "ab\r\r", {false}},
        {"ClassicMacOsLines", "From\rSubject: x\r\rbody\r", {true}},
    }),
    [](const testing::TestParamInfo<LoneCrCase>& testCase) { return testCase.param.name; });

TEST(TextReader, ReadingAfterTheEndGivesEmptyLines)
{
    TempFolder folder;
    test::writeFile(folder / "in.txt", "only\n");
    TextReader reader;
    reader.open(folder / "in.txt");
    EXPECT_EQ(reader.readLine(), "only");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(reader.readLine(), "");
}

TEST(TextReader, KeepsTheFirstBytesOfALineAndSkipsTheRest)
{
    TempFolder folder;
    test::writeFile(folder / "in.txt", std::string(300, 'x') + "\r\n" + std::string(255, 'y') + "\nnext\n");
    TextReader reader;
    reader.open(folder / "in.txt");
    EXPECT_EQ(reader.readLine(255), std::string(255, 'x'));
    EXPECT_EQ(reader.readLine(255), std::string(255, 'y'));  // exactly the limit: the next line stays
    EXPECT_EQ(reader.readLine(255), "next");
    EXPECT_TRUE(reader.atEnd());
}

// A line far longer than any buffer, with CRs spread through it, arrives
// whole and without its CRs when copied piece by piece.
TEST(TextReader, CopiesALineLongerThanItsBuffers)
{
    TempFolder folder;
    std::string line;
    std::string expected;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        line += c;
        expected += c;
        if (i % 99991 == 0)
            line += '\r';
    }
    test::writeFile(folder / "in.txt", line + "\r\nrest\n");
    TextReader reader;
    TextWriter writer;
    reader.open(folder / "in.txt");
    writer.open(folder / "out.txt");
    std::string head;
    ASSERT_FALSE(reader.readLineHead(5, head));
    writer.write(head);
    reader.copyRestOfLine(writer);
    EXPECT_EQ(reader.readLine(), "rest");
    writer.close();
    EXPECT_EQ(test::readFile(folder / "out.txt"), expected + "\r\n");
}

TEST(TextWriter, EndsEveryLineWithCrLfAndReplacesTheFile)
{
    TempFolder folder;
    test::writeFile(folder / "out.txt", "old content that is longer\n");
    TextWriter writer;
    writer.open(folder / "out.txt");
    writer.writeLine("one");
    writer.writeLine("");
    writer.write(std::string("t\x1a\0", 3));
    writer.endLine();
    writer.close();
    EXPECT_EQ(test::readFile(folder / "out.txt"), std::string("one\r\n\r\nt\x1a\0\r\n", 12));
}

TEST(TextWriter, WritingWithNoFileOpenFails103)
{
    TextWriter writer;
    EXPECT_EQ(test::ioErrorCodeOf([&] { writer.writeLine("x"); }), io_code::kFileNotOpen);
    EXPECT_EQ(test::ioErrorCodeOf([&] { writer.write(""); }), io_code::kFileNotOpen);
}

// The host's file system, with a disk on which no byte fits.
struct FullDisk : ForwardingFileSystem {
    int write(Handle, const char*, std::size_t) override { return io_code::kDiskFull; }
};

TEST(TextWriter, AFullDiskFailsAtCloseAndTheFileIsClosed)
{
    TempFolder folder;
    FullDisk fullDisk;
    TextWriter writer(fullDisk);
    writer.open(folder / "out.txt");
    writer.writeLine("does not fit");
    EXPECT_EQ(test::ioErrorCodeOf([&] { writer.close(); }), io_code::kDiskFull);
    EXPECT_FALSE(writer.isOpen());
}

// Writes `record` as the one record of `path` through RecordFile.
void writeSingleRecordFile(FileSystem& fileSystem, const std::string& path, std::string_view record)
{
    RecordFile file(fileSystem);
    file.open(path);
    file.writeSingleRecord(record);
}

TEST(RecordFile, WritesExactlyOneRecordAndFailsWhenItDoesNotFit)
{
    TempFolder folder;
    test::writeFile(folder / "r.bin", std::string(500, 'z'));
    writeSingleRecordFile(systemFileSystem(), folder / "r.bin", std::string("\0\x01\xff", 3));
    EXPECT_EQ(test::readFile(folder / "r.bin"), std::string("\0\x01\xff", 3));
    FullDisk fullDisk;
    EXPECT_EQ(test::ioErrorCodeOf([&] { writeSingleRecordFile(fullDisk, folder / "r.bin", "abc"); }), io_code::kDiskFull);
}

// A record file opened and never written leaves the folder as it was: a file
// that was there keeps its bytes, and one that the open made is removed again,
// also where a dangling link at the name led to it. It tells when someone
// else wrote it meanwhile.
TEST(RecordFile, OneOpenedButNeverWrittenLeavesNothingBehind)
{
    TempFolder folder;
    test::writeFile(folder / "there.toc", "old");
    std::error_code noSymbolicLinks;  // Wine 8 makes none
    std::filesystem::create_symlink("made.toc", folder / "link.toc", noSymbolicLinks);
    {
        RecordFile there;
        there.open(folder / "there.toc");
        RecordFile made;
        made.open(folder / "new.toc");
        EXPECT_FALSE(there.changedSinceOpened());
        test::appendFile(folder / "there.toc", " and more");
        EXPECT_TRUE(there.changedSinceOpened());
        if (!noSymbolicLinks) {
            RecordFile throughTheLink;
            throughTheLink.open(folder / "link.toc");
            EXPECT_TRUE(test::fileExists(folder / "made.toc"));
        }
        RecordFile written;
        written.open(folder / "written.toc");
        written.writeSingleRecord("record");
    }
    EXPECT_EQ(test::readFile(folder / "there.toc"), "old and more");
    EXPECT_EQ(test::readFile(folder / "written.toc"), "record");
    if (noSymbolicLinks) {
        EXPECT_EQ(test::folderEntries(folder.path()), (std::vector<std::string>{"there.toc", "written.toc"}));
    } else {
        EXPECT_EQ(test::folderEntries(folder.path()),
                  (std::vector<std::string>{"link.toc", "there.toc", "written.toc"}));
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.toc"));
    }
}

// A name longer than the system takes: POSIX says ENAMETOOLONG (kInvalidFilename here);
// Windows refuses it before looking for it, with its own code 206.
#ifdef _WIN32
constexpr int kNameTooLong = 206;
#else
constexpr int kNameTooLong = io_code::kInvalidFilename;
#endif

struct OpenFailureCase {
    const char* name;
    bool forWriting;
    std::string relativePath;  // in a folder holding the file "file" and the folder "dir"
    int code;
    friend void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.name; }
};

class OpenFailures : public testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailures, GiveTheirCode)
{
    TempFolder folder;
    test::writeFile(folder / "file", "x");
    std::filesystem::create_directory(folder / "dir");
    const std::string path = folder / GetParam().relativePath;
    const int code = test::ioErrorCodeOf([&] {
        if (GetParam().forWriting) {
            TextWriter writer;
            writer.open(path);
        } else {
            TextReader reader;
            reader.open(path);
        }
    });
    EXPECT_EQ(code, GetParam().code);
    // Nothing is ever created under a name that holds a backslash.
    for (const std::string& entry : test::folderEntries(folder.path()))
        EXPECT_EQ(entry.find('\\'), std::string::npos) << entry;
}

INSTANTIATE_TEST_SUITE_P(
    TextFile, OpenFailures,
    testing::ValuesIn(std::vector<OpenFailureCase>{
        {"ReadMissingFile", false, "missing", io_code::kFileNotFound},
        {"ReadInMissingFolder", false, "nofolder/missing", io_code::kInvalidFilename},
        {"ReadUnderAFile", false, "file/missing", io_code::kInvalidFilename},
        {"ReadNameTooLong", false, std::string(300, 'n'), kNameTooLong},
        {"ReadAFolder", false, "dir", io_code::kAccessDenied},
        {"ReadWindowsFolder", false, "C:\\Eudora\\_spam.mbx", io_code::kInvalidFilename},
        {"WriteInMissingFolder", true, "nofolder/new", io_code::kInvalidFilename},
        {"WriteWindowsFolder", true, "C:\\Eudora\\_spamcop_1.scx", io_code::kInvalidFilename},
        {"WriteAFolder", true, "dir", io_code::kAccessDenied},
        {"WriteUnderAFile", true, "file/new", io_code::kInvalidFilename},
    }),
    [](const testing::TestParamInfo<OpenFailureCase>& testCase) { return testCase.param.name; });

TEST(FileNames, ABackslashActsAsTheFolderSeparator)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    TextWriter writer;
    writer.open(folder.path() + "sub\\" + "made.txt");
    writer.writeLine("here");
    writer.close();
    EXPECT_EQ(test::readFile(folder / "sub/made.txt"), "here\r\n");
    EXPECT_TRUE(systemFileSystem().fileExists(folder.path() + "sub\\made.txt"));
    EXPECT_FALSE(systemFileSystem().fileExists(folder.path() + "sub\\"));  // a folder is not a file
}

// Sharing with other programs: readers exclude writers, writers exclude
// everyone, the record file excludes no one. A record file opened beside a
// program writing the file is refused on Windows all the same, as that
// program did not share writing; POSIX has no such refusal.
#ifdef _WIN32
constexpr int kRecordFileBesideAWriter = io_code::kSharingViolation;
#else
constexpr int kRecordFileBesideAWriter = 0;
#endif

TEST(Sharing, ALockHeldByAnotherProgramRefusesWith32)
{
    TempFolder folder;
    const std::string path = folder / "held.txt";
    test::writeFile(path, "held\n");
    {
        test::LockHoldingChild writerElsewhere(path, true);
        ASSERT_TRUE(writerElsewhere.holding());
        EXPECT_EQ(test::ioErrorCodeOf([&] { TextReader r; r.open(path); }), io_code::kSharingViolation);
        EXPECT_EQ(test::ioErrorCodeOf([&] { TextWriter w; w.open(path); }), io_code::kSharingViolation);
        EXPECT_EQ(test::ioErrorCodeOf([&] { writeSingleRecordFile(systemFileSystem(), folder / "held.txt", "r"); }),
                  kRecordFileBesideAWriter);
    }
    test::writeFile(path, "held\n");
    {
        test::LockHoldingChild readerElsewhere(path, false);
        ASSERT_TRUE(readerElsewhere.holding());
        EXPECT_EQ(test::ioErrorCodeOf([&] { TextReader r; r.open(path); }), 0);
        EXPECT_EQ(test::ioErrorCodeOf([&] { TextWriter w; w.open(path); }), io_code::kSharingViolation);
    }
    // The refused writer did not empty the file another program was reading.
    EXPECT_EQ(test::readFile(path), "held\n");
}

#ifndef _WIN32
// Permissions and limits of POSIX, made in a child process.
TEST(HostFailures, AccessRefused)
{
    TempFolder folder;
    test::writeFile(folder / "secret", "x\n");
    ::chmod((folder / "secret").c_str(), 0);
    ::mkdir((folder / "locked").c_str(), 0555);
    const int readCode = test::runInChild([&] {
        return test::dropFileAccessPowers() ? test::ioErrorCodeOf([&] { TextReader r; r.open(folder / "secret"); }) : 254;
    });
    const int writeCode = test::runInChild([&] {
        return test::dropFileAccessPowers() ? test::ioErrorCodeOf([&] { TextWriter w; w.open(folder / "locked/new"); }) : 254;
    });
    EXPECT_EQ(readCode, io_code::kAccessDenied);
    EXPECT_EQ(writeCode, io_code::kAccessDenied);
}

TEST(HostFailures, TooManyOpenFiles)
{
    if (test::kSanitizedBuild)
        GTEST_SKIP() << "the sanitizers' runtime needs free file descriptors of its own";
    TempFolder folder;
    test::writeFile(folder / "plain", "x\n");
    const int manyFilesCode = test::runInChild([&] {
        const rlimit none {3, 3};  // standard input, output and error are all a process may hold
        if (::setrlimit(RLIMIT_NOFILE, &none) != 0)
            return 254;
        return test::ioErrorCodeOf([&] { TextReader r; r.open(folder / "plain"); });
    });
    EXPECT_EQ(manyFilesCode, io_code::kTooManyOpenFiles);
}

// What a name in the test folder is made to be before a file of that name is
// written: the writes must reach neither the file outside nor any other name.
struct LinkCase {
    const char* name;
    // Makes `at` (in `folder`) given the file `outside` and its neighbour
    // "other" in the same folder as `at`.
    std::function<int(const std::string& at, const std::string& outside, const std::string& folder)> make;
    friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }
};

class WritingAtALink : public testing::TestWithParam<LinkCase> {};

TEST_P(WritingAtALink, ReplacesTheNameAndLeavesEveryOtherFileAlone)
{
    TempFolder inside;
    TempFolder elsewhere;
    const std::string outside = elsewhere / "precious.txt";
    test::writeFile(outside, "precious\n");
    test::writeFile(inside / "other", "other report\n");
    const std::string at = inside / "_spamcop_4.scx";
    ASSERT_EQ(GetParam().make(at, outside, inside.path()), 0);

    TextWriter writer;
    writer.open(at);
    writer.writeLine("new report");
    writer.close();

    struct stat info {};
    ASSERT_EQ(::lstat(at.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(test::readFile(at), "new report\r\n");
    EXPECT_EQ(test::readFile(outside), "precious\n");
    EXPECT_EQ(test::readFile(inside / "other"), "other report\n");
    EXPECT_EQ(test::folderEntries(elsewhere.path()), std::vector<std::string>{"precious.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    TextFile, WritingAtALink,
    testing::ValuesIn(std::vector<LinkCase>{
        {"SymbolicLinkToAFileOutside", [](auto& at, auto& outside, auto&) { return ::symlink(outside.c_str(), at.c_str()); }},
        {"SymbolicLinkToAnotherReport", [](auto& at, auto&, auto&) { return ::symlink("other", at.c_str()); }},
        {"DanglingSymbolicLink",
         [](auto& at, auto& outside, auto&) { return ::symlink((outside + ".new").c_str(), at.c_str()); }},
        {"HardLinkToAFileOutside", [](auto& at, auto& outside, auto&) { return ::link(outside.c_str(), at.c_str()); }},
        {"HardLinkToAnotherReport",
         [](auto& at, auto&, auto& folder) { return ::link((folder + "other").c_str(), at.c_str()); }},
    }),
    [](const testing::TestParamInfo<LinkCase>& testCase) { return testCase.param.name; });

// A name that is not a plain file (nor a link to one) is refused at once,
// without waiting for a peer of a pipe, and is left as it was.
struct NotAFileCase {
    const char* name;
    FileSystem::OpenMode mode;
    std::function<int(const std::string& at)> make;
    friend void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.name; }
};

class OpeningWhatIsNotAFile : public testing::TestWithParam<NotAFileCase> {};

TEST_P(OpeningWhatIsNotAFile, Fails5AtOnce)
{
    TempFolder folder;
    const std::string at = folder / "_spam.mbx";
    ASSERT_EQ(GetParam().make(at), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(at.c_str(), &before), 0);
    // In a child that an alarm ends, so that an open that waits fails the
    // test instead of holding it up.
    const int code = test::runInChild([&] {
        ::alarm(5);
        OpenFile file(systemFileSystem());
        return test::ioErrorCodeOf([&] { file.open(at, GetParam().mode); });
    });
    EXPECT_EQ(code, io_code::kAccessDenied);
    struct stat after {};
    ASSERT_EQ(::lstat(at.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

const auto makeFifo = [](const std::string& at) { return ::mkfifo(at.c_str(), 0666); };
const auto makeLinkToFifo = [](const std::string& at) {
    return ::mkfifo((at + ".fifo").c_str(), 0666) || ::symlink((at + ".fifo").c_str(), at.c_str());
};
const auto makeLinkToDevice = [](const std::string& at) { return ::symlink("/dev/null", at.c_str()); };

INSTANTIATE_TEST_SUITE_P(
    TextFile, OpeningWhatIsNotAFile,
    testing::ValuesIn(std::vector<NotAFileCase>{
        {"ReadAPipe", FileSystem::OpenMode::ReadShared, makeFifo},
        {"ReadALinkToAPipe", FileSystem::OpenMode::ReadShared, makeLinkToFifo},
        {"ReadALinkToADevice", FileSystem::OpenMode::ReadShared, makeLinkToDevice},
        {"EmptyAPipe", FileSystem::OpenMode::WriteKeep, makeFifo},
        {"EmptyALinkToADevice", FileSystem::OpenMode::WriteKeep, makeLinkToDevice},
        {"ReplaceAPipe", FileSystem::OpenMode::WriteReplace, makeFifo},
        {"RecordIntoALinkToADevice", FileSystem::OpenMode::RecordKeep, makeLinkToDevice},
    }),
    [](const testing::TestParamInfo<NotAFileCase>& testCase) { return testCase.param.name; });

TEST(FileNames, ALinkToAPlainFileIsRead)
{
    TempFolder folder;
    test::writeFile(folder / "real.mbx", "line\n");
    ASSERT_EQ(::symlink("real.mbx", (folder / "_spam.mbx").c_str()), 0);
    EXPECT_EQ(readAllLines(folder / "_spam.mbx"), std::vector<std::string>{"line"});
}
#endif

// The host would cut a name at its NUL byte and reach the file named by what
// comes before it; such a name names no file at all.
TEST(FileNames, ANameHoldingANulByteNamesNoFile)
{
    TempFolder folder;
    test::writeFile(folder / "victim", "keep\n");
    FileSystem& host = systemFileSystem();
    const std::string withNul = folder / std::string("victim\0/_spamcop_1.scx", 22);
    const std::string folderWithNul = folder / std::string("victim\0/", 8);

    EXPECT_FALSE(host.fileExists(std::string(withNul.c_str()) + std::string(1, '\0')));
    EXPECT_FALSE(host.fileExists(withNul));
    EXPECT_FALSE(host.removeFile(std::string(withNul.c_str()) + std::string(1, '\0')));
    for (FileSystem::OpenMode mode : {FileSystem::OpenMode::ReadShared, FileSystem::OpenMode::WriteReplace,
                                      FileSystem::OpenMode::WriteKeep, FileSystem::OpenMode::RecordKeep}) {
        OpenFile file(host);
        EXPECT_EQ(test::ioErrorCodeOf([&] { file.open(withNul, mode); }), io_code::kInvalidFilename);
    }
    FileSystem::Handle handle;
    EXPECT_EQ(host.lockFolder(folderWithNul, handle), io_code::kInvalidFilename);
    EXPECT_EQ(host.flushStorage(folderWithNul), io_code::kInvalidFilename);
    EXPECT_EQ(host.replaceFile(folder / "victim", withNul), io_code::kInvalidFilename);
    EXPECT_EQ(test::readFile(folder / "victim"), "keep\n");
    EXPECT_EQ(test::folderEntries(folder.path()), std::vector<std::string>{"victim"});
}

// A folder's listing names each entry once, whatever it is; a missing folder
// is told as a name that leads to no file.
TEST(FolderListing, NamesEveryEntryOnce)
{
    TempFolder folder;
    test::writeFile(folder / "_spamcop_150.scx", "old report\n");
    test::writeFile(folder / "notes", "a person's notes\n");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_hard_link(folder / "notes", folder / "second name");
    FileSystem& host = systemFileSystem();

    std::vector<std::string> names;
    const auto collect = [&names](const std::string& name) { names.push_back(name); };
    ASSERT_EQ(host.listFolder(folder.path(), collect), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"_spamcop_150.scx", "notes", "second name", "sub"}));

    EXPECT_TRUE(io_code::leadsToNoFile(host.listFolder(folder / "missing/", collect)));
    EXPECT_EQ(host.listFolder(folder / std::string("sub\0/", 5), collect), io_code::kInvalidFilename);
    EXPECT_EQ(names.size(), 4u);
}

// A listing that its caller ends by throwing lets the folder go: many such
// listings leave no more open than before, and the folder lists again.
TEST(FolderListing, EndedByAThrowLetsTheFolderGo)
{
    TempFolder folder;
    test::writeFile(folder / "a", "a\n");
    test::writeFile(folder / "b", "b\n");
    FileSystem& host = systemFileSystem();
    struct Enough {};
#ifndef _WIN32
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    const auto openBefore = openDescriptors();
#endif
    for (int round = 0; round < 3000; ++round)
        ASSERT_THROW(host.listFolder(folder.path(), [](const std::string&) { throw Enough(); }), Enough) << round;
#ifndef _WIN32
    EXPECT_EQ(openDescriptors(), openBefore);
#endif
    int listed = 0;
    EXPECT_EQ(host.listFolder(folder.path(), [&listed](const std::string&) { ++listed; }), 0);
    EXPECT_EQ(listed, 2);
}

// A move takes the name to another folder of the same file system, never
// replacing what is there, and a folder is made, moved and removed empty.
TEST(MovedNames, GoWholeAndNeverReplaceATakenName)
{
    TempFolder folder;
    FileSystem& files = systemFileSystem();
    const std::string kept = folder / ".kept";
    const std::string there = kept + "/report";
    test::writeFile(folder / "report", "first");
    test::writeFile(folder / "a file", "not a folder");

    EXPECT_EQ(files.makeHiddenFolder(kept), 0);
    EXPECT_EQ(files.makeHiddenFolder(kept), 0);  // already there
    EXPECT_EQ(files.makeHiddenFolder(folder / "a file"), io_code::kFileExists);
    EXPECT_TRUE(io_code::leadsToNoFile(files.makeHiddenFolder(folder / "missing/.kept")));

    EXPECT_EQ(files.moveName(folder / "report", there), 0);
    EXPECT_FALSE(files.fileExists(folder / "report"));
    EXPECT_EQ(test::readFile(there), "first");
    test::writeFile(folder / "report", "second");
    EXPECT_EQ(files.moveName(folder / "report", there), io_code::kFileExists);
    EXPECT_EQ(test::readFile(folder / "report"), "second");
    EXPECT_EQ(test::readFile(there), "first");
    EXPECT_TRUE(io_code::leadsToNoFile(files.moveName(folder / "missing", kept + "/missing")));

    const std::string moved = folder / ".moved";
    EXPECT_EQ(files.moveName(kept, moved), 0);
    EXPECT_EQ(test::readFile(moved + "/report"), "first");
    EXPECT_NE(files.removeFolder(moved), 0);  // not empty
    EXPECT_TRUE(files.removeFile(moved + "/report"));
    EXPECT_EQ(files.removeFolder(moved), 0);
    EXPECT_TRUE(io_code::leadsToNoFile(files.removeFolder(moved)));
    EXPECT_EQ(test::folderEntries(folder.path()), (std::vector<std::string>{"a file", "report"}));
}

// Every name of one file gives one identity, links followed; asking for it
// works while another program writes the file, and that program keeps it.
TEST(FileIdentity, IsOneForEveryNameOfAFileAndDisturbsNobody)
{
    TempFolder folder;
    test::writeFile(folder / "file.txt", "file\n");
    test::writeFile(folder / "other.txt", "other\n");
    std::filesystem::create_hard_link(folder / "file.txt", folder / "second name.txt");
    FileSystem& host = systemFileSystem();
    const auto identityOf = [&](const std::string& path) {
        FileSystem::FileIdentity identity;
        EXPECT_EQ(host.fileIdentity(path, identity), 0) << path;
        return identity;
    };
    const FileSystem::FileIdentity file = identityOf(folder / "file.txt");

    EXPECT_EQ(identityOf(folder / "second name.txt"), file);
    const FileSystem::FileIdentity other = identityOf(folder / "other.txt");
    EXPECT_NE(other, file);
    std::error_code noSymbolicLinks;  // Wine 8 makes none
    std::filesystem::create_symlink(folder / "file.txt", folder / "link.txt", noSymbolicLinks);
    if (!noSymbolicLinks) {
        EXPECT_EQ(identityOf(folder / "link.txt"), file);
    }
    {
        test::LockHoldingChild writerElsewhere(folder / "other.txt", true);
        ASSERT_TRUE(writerElsewhere.holding());
        EXPECT_EQ(identityOf(folder / "other.txt"), other);
        EXPECT_EQ(test::ioErrorCodeOf([&] { TextWriter w; w.open(folder / "other.txt"); }), io_code::kSharingViolation);
    }

    FileSystem::FileIdentity none;
    EXPECT_EQ(host.fileIdentity(folder / "missing.txt", none), io_code::kFileNotFound);
    EXPECT_EQ(host.fileIdentity(folder / "missing/file.txt", none), io_code::kInvalidFilename);
    EXPECT_EQ(host.fileIdentity(folder / std::string("file.txt\0", 9), none), io_code::kInvalidFilename);
    EXPECT_EQ(test::readFile(folder / "other.txt"), "other\n");
}

TEST(FolderLock, AFolderHeldByAnotherCopyRefuses32AndLeavesNothingBehind)
{
    TempFolder folder;
    {
        const auto otherCopy = test::LockHoldingChild::holdingFolder(folder.path());
        ASSERT_TRUE(otherCopy->holding());
        EXPECT_EQ(test::ioErrorCodeOf([&] { FolderLock lock(systemFileSystem(), folder.path()); }),
                  io_code::kSharingViolation);
        // Files in the folder stay free for everyone.
        TextWriter writer;
        writer.open(folder / "free.txt");
        writer.close();
    }
    {
        FolderLock lock(systemFileSystem(), folder.path());
        const auto otherCopy = test::LockHoldingChild::holdingFolder(folder.path());
        EXPECT_FALSE(otherCopy->holding());
    }
    const auto afterwards = test::LockHoldingChild::holdingFolder(folder.path());
    EXPECT_TRUE(afterwards->holding());
    EXPECT_EQ(test::folderEntries(folder.path()), std::vector<std::string>{"free.txt"});
    // A folder that is not there is held by nobody: making a file in it
    // fails on its own.
    EXPECT_EQ(test::ioErrorCodeOf([&] { FolderLock lock(systemFileSystem(), folder / "missing/"); }), 0);
}

struct MessageCase {
    int code;
    const char* message;
};

TEST(IoErrorMessage, GivesTheTextOfEachCodeWithItsFullStop)
{
    const MessageCase cases[] = {
        {2, "File not found."},        {3, "Invalid filename."},   {4, "Too many open files."},
        {5, "File access denied."},    {32, "I/O error 32."},      {100, "Read beyond end of file."},
        {101, "Disk full."},           {103, "I/O error 103."},    {106, "Invalid numeric input."},
        {203, "Out of memory."},       {217, "Unexpected failure."}, {1005, "I/O error 1005."},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ioErrorMessage(c.code), c.message);
        EXPECT_STREQ(IoError(c.code).what(), c.message);
    }
}

}  // namespace
}  // namespace corvinel
