#include "TestSupport.h"
#include "textfile/IoError.h"
#include "textfile/RecordFile.h"
#include "textfile/TextReader.h"
#include "textfile/TextWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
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
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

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

TEST(TextWriter, AFullDiskFailsAtCloseAndTheFileIsClosed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full, and Wine cannot make a disk full";
#endif
    TextWriter writer;
    writer.open("/dev/full");
    writer.writeLine("does not fit");
    EXPECT_EQ(test::ioErrorCodeOf([&] { writer.close(); }), io_code::kDiskFull);
    EXPECT_FALSE(writer.isOpen());
}

TEST(RecordFile, WritesExactlyOneRecordAndFailsWhenItDoesNotFit)
{
    TempFolder folder;
    test::writeFile(folder / "r.bin", std::string(500, 'z'));
    writeSingleRecordFile(systemFileSystem(), folder / "r.bin", std::string("\0\x01\xff", 3));
    EXPECT_EQ(test::readFile(folder / "r.bin"), std::string("\0\x01\xff", 3));
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full, and Wine cannot make a disk full";
#else
    EXPECT_EQ(test::ioErrorCodeOf([] { writeSingleRecordFile(systemFileSystem(), "/dev/full", "abc"); }), io_code::kDiskFull);
#endif
}

// A name longer than the system takes: POSIX says ENAMETOOLONG (3 here);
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
    [](const testing::TestParamInfo<OpenFailureCase>& info) { return info.param.name; });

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
#endif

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
        {1005, "I/O error 1005."},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ioErrorMessage(c.code), c.message);
        EXPECT_STREQ(IoError(c.code).what(), c.message);
    }
}

}  // namespace
}  // namespace corvinel
