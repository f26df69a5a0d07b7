// The program file layer on Windows: its own path, the folder separators of
// Windows paths, and the version resource of the built program.
#include "ProgramFileTests.h"
#include "ProgramPath.h"
#include "programfile/ProgramFile.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace corvinel::test {

// A backslash, a slash and the colon of a drive each end a folder.
const std::vector<TitleCase> kThisSystemsTitles = {
    {"Backslashes", "C:\\Users\\Anna\\AppData\\Local\\Programs\\Corvinel\\CORVINEL.EXE", "Corvinel"},
    {"SlashAfterABackslash", "C:\\Programs/MY.PROG", "My"},
    {"DriveWithoutAFolder", "D:SPLIT.EXE", "Split"},
    {"NetworkShare", "\\\\server\\tools\\Corvinel.exe", "Corvinel"},
};

}  // namespace corvinel::test

namespace {

TEST(ProgramFile, OwnProgramPathIsThisProgram)
{
    char self[MAX_PATH] {};
    ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    EXPECT_EQ(corvinel::ownProgramPath(), self);
}

TEST(ProgramFile, BuiltProgramCarriesTheProjectVersionInItsResource)
{
    if (std::string(CORVINEL_PROGRAM).empty())
        GTEST_SKIP() << "this configuration builds no program";
    EXPECT_EQ(corvinel::test::described(corvinel::programFileVersion(builtProgramPath())), "value " CORVINEL_VERSION);
}

}  // namespace
