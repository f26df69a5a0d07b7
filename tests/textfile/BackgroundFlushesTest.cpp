#include "textfile/BackgroundFlushes.h"
#include "TestSupport.h"
#include "textfile/IoError.h"
#ifndef _WIN32
#include "textfile/PosixFileSystem.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvinel {
namespace {

// A flush that counts how often it is stopped and gives a set code then.
struct CountingFlusher {
    CountingFlusher(int code, int& stops) : m_code(code), m_stops(stops) {}
    int stop()
    {
        ++m_stops;
        return m_code;
    }
    int m_code;
    int& m_stops;
};

std::vector<std::string> runningFolders(BackgroundFlushes<CountingFlusher>& flushes)
{
    std::vector<std::string> folders;
    flushes.forEach([&folders](const std::string& folder, CountingFlusher&) { folders.push_back(folder); });
    std::sort(folders.begin(), folders.end());
    return folders;
}

TEST(BackgroundFlushes, EachHandleStopsItsOwnFlushOnceAndNamesNoFile)
{
    constexpr int kFailure = io_code::kHostErrorBase + 5;
    BackgroundFlushes<CountingFlusher> flushes;
    int reportsStops = 0;
    int otherStops = 0;
    EXPECT_FALSE(flushes.anyRunning());
    const FileSystem::Handle reportsHandle = flushes.add("reports/", std::make_unique<CountingFlusher>(0, reportsStops));
    const FileSystem::Handle otherHandle = flushes.add("other/", std::make_unique<CountingFlusher>(kFailure, otherStops));

    EXPECT_NE(reportsHandle, otherHandle);
    // Files and folders have handles of 0 and above on every host.
    EXPECT_LT(reportsHandle, FileSystem::kNoHandle);
    EXPECT_LT(otherHandle, FileSystem::kNoHandle);
    EXPECT_TRUE(flushes.anyRunning());
    EXPECT_EQ(runningFolders(flushes), (std::vector<std::string>{"other/", "reports/"}));

    EXPECT_EQ(flushes.stop(otherHandle), kFailure);
    EXPECT_EQ(flushes.stop(otherHandle), io_code::kFileNotOpen);
    EXPECT_EQ(otherStops, 1);
    EXPECT_EQ(reportsStops, 0);
    EXPECT_EQ(runningFolders(flushes), std::vector<std::string>{"reports/"});
    EXPECT_EQ(flushes.stop(FileSystem::kNoHandle), io_code::kFileNotOpen);
    EXPECT_EQ(flushes.stop(reportsHandle), 0);
    EXPECT_EQ(reportsStops, 1);
    EXPECT_FALSE(flushes.anyRunning());
}

#ifndef _WIN32
// A host layer that goes away while a background flush of its own still runs
// stops the flush (the program would end at once if its thread were left).
TEST(BackgroundFlushes, AFlushNeverStoppedEndsWithItsHostLayer)
{
    test::TempFolder folder;
    std::unique_ptr<FileSystem> host = makePosixFileSystem([] { return std::string(); });
    FileSystem::Handle flusher = FileSystem::kNoHandle;
    ASSERT_EQ(host->startStorageFlush(folder.path(), flusher), 0);
    test::writeFile(folder / "report", "written while the flush runs\n");

    host.reset();

    EXPECT_EQ(test::readFile(folder / "report"), "written while the flush runs\n");
}
#endif

}  // namespace
}  // namespace corvinel
