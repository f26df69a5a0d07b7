// Fuzz target: loading the settings file, whatever it holds. Each folder is
// the first 255 bytes of its line (line 1, line 2) with the CRs dropped, and
// empty when the line is missing. Saving the folders loaded and loading them
// again gives the same folders, in a file of exactly two CR LF lines. The
// input's first byte sets the size of reads (FuzzInput.h).
#include "FuzzInput.h"
#include "settings/Settings.h"
#include "textfile/IoError.h"

#include <cstdint>
#include <string>

namespace {

using corvinel::test::MemoryFileSystem;
using corvinel::test::fail;
using corvinel::test::takeFileContent;

// Line `wanted` (from 0) of the file: up to its LF, every CR dropped, cut to
// 255 bytes; empty when the file has fewer lines.
std::string expectedLine(const std::string& file, int wanted)
{
    std::string line;
    int index = 0;
    for (char c : file) {
        if (c == '\n') {
            if (index == wanted)
                break;
            ++index;
            continue;
        }
        if (index == wanted && c != '\r')
            line += c;
    }
    return index == wanted ? line.substr(0, 255) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    MemoryFileSystem fileSystem;
    const std::string file = takeFileContent(data, size, fileSystem);
    fileSystem.files["Corvinel.ini"] = file;

    corvinel::Settings settings(fileSystem);
    try {
        settings.load();
    } catch (const corvinel::IoError&) {
        fail("loading a readable file failed");
    }
    const std::string mailboxFolder = settings.folders().EudoraSpamMailboxLocation;
    const std::string reportFolder = settings.folders().SpamcopReportingFileLocation;
    if (mailboxFolder != expectedLine(file, 0) || reportFolder != expectedLine(file, 1))
        fail("the folders are not the first two lines cut to 255 bytes");

    try {
        settings.save();
    } catch (const corvinel::IoError&) {
        fail("saving failed");
    }
    if (fileSystem.files.size() != 1 || fileSystem.files["Corvinel.ini"] != mailboxFolder + "\r\n" + reportFolder + "\r\n")
        fail("the saved file is not the two folders as CR LF lines");
    corvinel::Settings reloaded(fileSystem);
    reloaded.load();
    if (reloaded.folders().EudoraSpamMailboxLocation != mailboxFolder ||
        reloaded.folders().SpamcopReportingFileLocation != reportFolder)
        fail("the saved folders do not load back");
    return 0;
}
