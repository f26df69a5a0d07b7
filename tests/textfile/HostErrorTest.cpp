// A failed call of the POSIX host layer keeps, in its error value, the file
// it was made on and the host's own error number (errno), beside the code the
// window shows.
#include "TestSupport.h"
#include "textfile/FolderLock.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"
#include "textfile/SaveFile.h"
#include "textfile/StorageFlush.h"
#include "textfile/TextReader.h"
#include "textfile/TextWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace corvinel {
namespace {

using test::TempFolder;

// The error value a piece of work ended with; none when it ended well.
std::optional<IoError> errorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const IoError& error) {
        return error;
    }
    return std::nullopt;
}

struct HostErrorCase {
    const char* name;
    // Makes what fails in `folder` (with another program holding a file or
    // the folder in `holder`, where the row needs one); gives the name the
    // error must carry.
    std::function<std::string(const std::string& folder, std::unique_ptr<test::LockHoldingChild>& holder)> prepare;
    // The failing work, made in `folder`.
    std::function<void(const std::string& folder)> work;
    int code;
    int hostError;  // 0: a refusal of the layer's own
    // Run in a child whose files may not grow past 4 bytes (SIGXFSZ ignored).
    bool smallFileSizeLimit = false;
    friend void PrintTo(const HostErrorCase& c, std::ostream* out) { *out << c.name; }
};

class HostErrors : public testing::TestWithParam<HostErrorCase> {};

// Whether `error` says what the row asks: 0, or 1 for a wrong code, 2 for a
// wrong file, 4 for a wrong host error, added up.
int mismatches(const std::optional<IoError>& error, const HostErrorCase& c, const std::string& file)
{
    if (!error)
        return 7;
    return (error->code() != c.code ? 1 : 0) + (error->file() != file ? 2 : 0) +
           (error->hostError() != c.hostError ? 4 : 0);
}

TEST_P(HostErrors, AFailedCallKeepsItsFileAndTheHostsErrorNumber)
{
    const HostErrorCase& c = GetParam();
    TempFolder folder;
    std::unique_ptr<test::LockHoldingChild> holder;
    const std::string file = c.prepare(folder.path(), holder);
    ASSERT_TRUE(!holder || holder->holding());
    if (c.smallFileSizeLimit) {
        const int result = test::runInChild([&] {
            const struct rlimit limit {4, 4};
            if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 100;
            return mismatches(errorOf([&] { c.work(folder.path()); }), c, file);
        });
        EXPECT_EQ(result, 0) << "1: code, 2: file, 4: host error, 7: no error at all";
        return;
    }
    const std::optional<IoError> error = errorOf([&] { c.work(folder.path()); });
    ASSERT_TRUE(error.has_value()) << "the work did not fail";
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->file(), file);
    EXPECT_EQ(error->hostError(), c.hostError) << std::strerror(error->hostError());
    // The message is the code's alone.
    EXPECT_EQ(error->what(), ioErrorMessage(c.code));
}

void readFirstLine(const std::string& path)
{
    TextReader reader;
    reader.open(path);
    reader.readLine();
}

void writeReport(const std::string& path, const std::string& line)
{
    TextWriter writer;
    writer.open(path);
    writer.writeLine(line);
    writer.close();
}

std::string named(const std::string& folder, const std::string& name)
{
    return folder + name;
}

INSTANTIATE_TEST_SUITE_P(
    TextFile, HostErrors,
    testing::ValuesIn(std::vector<HostErrorCase>{
        {"MissingFile", [](const std::string& f, auto&) { return named(f, "_spam.mbx"); },
         [](const std::string& f) { readFirstLine(named(f, "_spam.mbx")); }, io_code::kFileNotFound, ENOENT},
        {"MissingFolder", [](const std::string& f, auto&) { return named(f, "missing/_spamcop_1.scx"); },
         [](const std::string& f) { writeReport(named(f, "missing/_spamcop_1.scx"), "report"); },
         io_code::kInvalidFilename, ENOENT},
        {"NameTooLong", [](const std::string& f, auto&) { return named(f, std::string(300, 'n')); },
         [](const std::string& f) { writeReport(named(f, std::string(300, 'n')), "report"); },
         io_code::kInvalidFilename, ENAMETOOLONG},
        {"FolderOpenedAsAFile",
         [](const std::string& f, auto&) {
             ::mkdir(named(f, "_spam.mbx").c_str(), 0777);
             return named(f, "_spam.mbx");
         },
         [](const std::string& f) { readFirstLine(named(f, "_spam.mbx")); }, io_code::kAccessDenied, 0},
        {"NulInTheName", [](const std::string& f, auto&) { return named(f, std::string("_spam\0.mbx", 10)); },
         [](const std::string& f) { readFirstLine(named(f, std::string("_spam\0.mbx", 10))); },
         io_code::kInvalidFilename, 0},
        {"FileHeldByAnotherProgram",
         [](const std::string& f, auto& holder) {
             test::writeFile(named(f, "_spamcop_1.scx"), "old report");
             holder = std::make_unique<test::LockHoldingChild>(named(f, "_spamcop_1.scx"), true);
             return named(f, "_spamcop_1.scx");
         },
         [](const std::string& f) { writeReport(named(f, "_spamcop_1.scx"), "report"); },
         io_code::kSharingViolation, EAGAIN},
        {"FolderHeldByAnotherCopy",
         [](const std::string& f, auto& holder) {
             holder = test::LockHoldingChild::holdingFolder(f);
             return f;
         },
         [](const std::string& f) { FolderLock lock(systemFileSystem(), f); }, io_code::kSharingViolation,
         EWOULDBLOCK},
        {"WriteBeyondTheFileSizeLimit", [](const std::string& f, auto&) { return named(f, "_spamcop_1.scx"); },
         [](const std::string& f) { writeReport(named(f, "_spamcop_1.scx"), "a report of more than 4 bytes"); },
         io_code::kDiskFull, EFBIG, true},
        {"FlushOfAMissingFolder", [](const std::string& f, auto&) { return named(f, "missing/"); },
         [](const std::string& f) {
             StorageFlush flush(systemFileSystem());
             flush.start(named(f, "missing/"));
         },
         io_code::kInvalidFilename, ENOENT},
        {"SaveOverAFolder",
         [](const std::string& f, auto&) {
             ::mkdir(named(f, "Corvinel.ini").c_str(), 0777);
             return named(f, "Corvinel.ini");
         },
         [](const std::string& f) {
             SaveFile save(systemFileSystem());
             save.open(named(f, "Corvinel.ini"));
             save.writeLine("folder");
             save.commit();
         },
         io_code::kAccessDenied, EISDIR},
    }),
    [](const testing::TestParamInfo<HostErrorCase>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace corvinel
