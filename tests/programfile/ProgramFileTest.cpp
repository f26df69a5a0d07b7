// The program file layer on every system: the application title, and files
// without version information.
#include "ProgramFileTests.h"
#include "TestSupport.h"
#include "programfile/ProgramFile.h"

#include <gtest/gtest.h>

namespace {

class ApplicationTitle : public testing::TestWithParam<corvinel::test::TitleCase> {};

TEST_P(ApplicationTitle, IsTheFileNameUpToItsFirstDotWithLaterLettersInLowerCase)
{
    // gtest runs this body once per row, with GetParam() giving the row. The path is only text
    // here, so nothing needs to exist on disk.
    EXPECT_EQ(corvinel::applicationTitle(GetParam().programPath), GetParam().title);
}

// Each row pins one rule. "/x/Mixed.Case.tar.gz" loses its folder, then everything from the first
// dot, not the last, which leaves "Mixed". "corVINEL" keeps its small c, since only the later
// letters change.
const corvinel::test::TitleCase kEverySystem[] = {
    {"PlainName", "/usr/bin/Corvinel", "Corvinel"},
    {"UpperCaseWithExtension", "/opt/MY.PROG", "My"},
    {"FromTheFirstDotOn", "/x/Mixed.Case.tar.gz", "Mixed"},
    {"FirstLetterKeptAsItIs", "/x/corVINEL", "corvinel"},
    {"DotsInTheFolderDoNotCount", "/opt/my.app/BIN", "Bin"},
    {"NoFolder", "SPLIT.EXE", "Split"},
    {"NothingBeforeTheDot", "/x/.hidden", ""},
};

std::string rowName(const testing::TestParamInfo<corvinel::test::TitleCase>& testInfo)
{
    return testInfo.param.name;
}

INSTANTIATE_TEST_SUITE_P(EverySystem, ApplicationTitle, testing::ValuesIn(kEverySystem), rowName);
// The separate prefix keeps these test names apart from the EverySystem ones. gtest evaluates
// ValuesIn when it registers parameterized tests, after static initialization, so the vector
// defined in another source file is already built.
INSTANTIATE_TEST_SUITE_P(ThisSystem, ApplicationTitle, testing::ValuesIn(corvinel::test::kThisSystemsTitles), rowName);

TEST(ProgramFileVersion, FilesWithoutVersionInformationHaveNone)
{
    const corvinel::test::TempFolder folder;
    corvinel::test::writeFile(folder / "text", "just some text\n");
    corvinel::test::writeFile(folder / "empty", "");
    for (const std::string& path : {folder / "missing", folder / "text", folder / "empty", folder.path(),
                                    corvinel::ownProgramPath()}) {
        // Adds the path to a failure message, which would otherwise not show which of the five
        // failed.
        SCOPED_TRACE(path);
        EXPECT_EQ(corvinel::test::described(corvinel::programFileVersion(path)), "none");
    }
}

}  // namespace
