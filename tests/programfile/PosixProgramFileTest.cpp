// The program file layer on Linux: its own path, and the three version calls
// over crafted ELF files and over the built program's version block.
#include "ProgramFileTests.h"
#include "TestSupport.h"
#include "VersionFiles.h"
#include "programfile/ProgramFile.h"
#include "programfile/VersionInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

namespace corvinel::test {

// A backslash is a letter of a file name on Linux, not a folder's end.
const std::vector<TitleCase> kThisSystemsTitles = {
    {"BackslashInTheName", "/x/A\\WINDOWS.EXE", "A\\windows"},
    {"DriveColonInTheName", "/x/C:CORVINEL", "C:corvinel"},
};

}  // namespace corvinel::test

namespace {

using corvinel::test::described;
using corvinel::test::elfFile;
using corvinel::test::versionBlock;

// Each test's crafted files in a fresh folder.
class VersionInfo : public testing::Test {
protected:
    std::string craft(const std::string& bytes)
    {
        const std::string path = m_folder / ("program" + std::to_string(++m_files));
        corvinel::test::writeFile(path, bytes);
        return path;
    }

    corvinel::test::TempFolder m_folder;
    int m_files = 0;
};

TEST(ProgramFile, OwnProgramPathIsThisProgram)
{
    const std::string path = corvinel::ownProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
    EXPECT_TRUE(std::filesystem::equivalent(path, CORVINEL_TEST_PROGRAM)) << path;
}

TEST(ProgramFile, BuiltProgramCarriesTheProjectVersion)
{
    if (std::string(CORVINEL_PROGRAM).empty())
        GTEST_SKIP() << "this configuration builds no program";
    EXPECT_EQ(described(corvinel::programFileVersion(CORVINEL_PROGRAM)), "value " CORVINEL_VERSION);
}

TEST_F(VersionInfo, ThreeCallsOverOneFile)
{
    const std::string block = versionBlock({{"040904E4", {{"CompanyName", "Ostrevan"}, {"FileVersion", "4.5.6.7"}}}});
    const std::string path = craft(elfFile(true, ".corvinel.version", block));

    std::uint32_t handle = 99;
    const std::uint32_t size = corvinel::GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_EQ(size, block.size());
    EXPECT_EQ(handle, 0u);

    // A buffer too small for the whole block gets nothing.
    std::vector<unsigned char> small(size - 1, 0xAA);
    EXPECT_FALSE(corvinel::GetFileVersionInfoA(path.c_str(), 0, size - 1, small.data()));
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xAA), std::ptrdiff_t(small.size()));

    std::vector<unsigned char> buffer(size);
    ASSERT_TRUE(corvinel::GetFileVersionInfoA(path.c_str(), 0, size, buffer.data()));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), block);

    for (const char* query : {"StringFileInfo\\040904E4\\FileVersion", "\\StringFileInfo\\040904E4\\FileVersion"}) {
        SCOPED_TRACE(query);
        const void* value = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(corvinel::VerQueryValueA(buffer.data(), query, &value, &length));
        EXPECT_GT(value, static_cast<const void*>(buffer.data()));
        EXPECT_LT(value, static_cast<const void*>(buffer.data() + buffer.size()));
        EXPECT_STREQ(static_cast<const char*>(value), "4.5.6.7");
        EXPECT_EQ(length, 7u);
    }
    for (const char* query : {"StringFileInfo\\040904E4", "StringFileInfo\\040904E4\\", "StringFileInfo\\040904e4\\FileVersion",
                              "VarFileInfo\\040904E4\\FileVersion", "StringFileInfo\\040904E4\\FileVersion\\x", ""}) {
        SCOPED_TRACE(query);
        const void* value = nullptr;
        std::uint32_t length = 0;
        EXPECT_FALSE(corvinel::VerQueryValueA(buffer.data(), query, &value, &length));
    }
}

TEST_F(VersionInfo, MissingFileOrFolderHasNone)
{
    EXPECT_EQ(corvinel::GetFileVersionInfoSizeA((m_folder / "missing").c_str(), nullptr), 0u);
    EXPECT_EQ(corvinel::GetFileVersionInfoSizeA(m_folder.path().c_str(), nullptr), 0u);
}

// A crafted file and the version the layer finds in it.
struct CraftedFile {
    std::string name;
    std::string bytes;
    std::string version;
};

void PrintTo(const CraftedFile& file, std::ostream* out)
{
    *out << file.name;
}

class CraftedFileVersion : public VersionInfo, public testing::WithParamInterface<CraftedFile> {};

// Files whose version information is missing or damaged have none; those
// that hold a good block anywhere the layer looks give its value.
TEST_P(CraftedFileVersion, IsTheValueOfAGoodBlockAndNoneOtherwise)
{
    EXPECT_EQ(described(corvinel::programFileVersion(craft(GetParam().bytes))), GetParam().version);
}

// The good block with one byte at `offset` set to `value`.
std::string damaged(std::size_t offset, char value)
{
    std::string block = versionBlock({{"040904E4", {{"FileVersion", "1.0"}}}});
    block[offset] = value;
    return elfFile(true, ".corvinel.version", block);
}

std::vector<CraftedFile> craftedFiles()
{
    const std::string good = versionBlock({{"040904E4", {{"FileVersion", "1.0"}}}});
    const std::string program = elfFile(true, ".corvinel.version", good);
    return {
        {"Program64", program, "value 1.0"},
        {"Program32", elfFile(false, ".corvinel.version", good), "value 1.0"},
        {"SecondTable",
         elfFile(true, ".corvinel.version",
                 versionBlock({{"040704B0", {{"FileVersion", "de"}}},
                               {"040904E4", {{"Comments", "x"}, {"FileVersion", "2.0"}}}})),
         "value 2.0"},
        {"SectionOfAnotherName", elfFile(true, ".corvinel.versions", good), "none"},
        {"NotAProgramFile", "just some text\n", "none"},
        {"CutInsideTheSectionHeaders", program.substr(0, program.size() - 10), "none"},
        // Damaged blocks: each size claims more room than there is.
        {"BlockLongerThanItsSection", damaged(8, char(good.size() + 1)), "none"},
        {"TableLongerThanTheBlock", damaged(16, char(good[16] + 1)), "none"},
        {"ValueLongerThanItsTable", damaged(34, char(good[34] + 1)), "none"},
        {"ValueWithoutItsZero", damaged(good.size() - 1, 'x'), "none"},
        {"MoreTablesThanTheBlockHolds", damaged(12, 2), "none"},
        {"OtherSignature", damaged(0, 'X'), "none"},
    };
}

INSTANTIATE_TEST_SUITE_P(ProgramFile, CraftedFileVersion, testing::ValuesIn(craftedFiles()),
                         [](const auto& testInfo) { return testInfo.param.name; });

}  // namespace
