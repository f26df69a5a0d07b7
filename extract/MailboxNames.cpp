#include "extract/MailboxNames.h"
#include "textfile/FileSystem.h"

#include <algorithm>

namespace corvinel {

std::string MailboxName(std::string_view mailboxFolder)
{
    return std::string(mailboxFolder) + std::string(kMailboxFileName);
}

std::string TocName(std::string_view mailboxFolder)
{
    return std::string(mailboxFolder) + std::string(kTocFileName);
}

ExtractFileNames extractFileNames(const StoredFolders& folders)
{
    return {MailboxName(folders.EudoraSpamMailboxLocation), TocName(folders.EudoraSpamMailboxLocation),
            folders.SpamcopReportingFileLocation};
}

std::string ReportFileName(std::string_view reportFolder, std::uint64_t number)
{
    std::string suffix = std::to_string(number);
    // Numbers up to 109 keep the historical names made of the last two digits
    // (100 to 109 become "00" to "09"); from 110 on those names would repeat.
    if (number < 110 && suffix.size() > 2)
        suffix.erase(0, suffix.size() - 2);
    std::string name(reportFolder);
    name += "_spamcop_";
    name += suffix;
    name += ".scx";
    return name;
}

namespace {

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool isReportFileNameOfAnyNumber(std::string_view reportFolder, std::string_view entry)
{
    // The folder value's part after its folder ("mail" in "/home/mail")
    // begins every report name in that folder.
    const std::string stem = std::string(reportFolder.substr(reportFilesFolder(reportFolder).size())) + "_spamcop_";
    constexpr std::string_view kSuffix = ".scx";
    return entry.size() >= stem.size() + kSuffix.size() && equalIgnoringAsciiCase(entry.substr(0, stem.size()), stem) &&
           equalIgnoringAsciiCase(entry.substr(entry.size() - kSuffix.size()), kSuffix);
}

std::string reportFilesFolder(std::string_view reportFolder)
{
    // A folder value need not end with a separator ("mail" names
    // "mail_spamcop_1.scx" beside it), so the folder is taken from a name.
    return folderOf(ReportFileName(reportFolder, 1));
}

}  // namespace corvinel
