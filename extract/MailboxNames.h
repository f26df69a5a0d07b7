#pragma once

#include "settings/StoredFolders.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvinel {

inline constexpr std::string_view kMailboxFileName = "_spam.mbx";
inline constexpr std::string_view kTocFileName = "_spam.toc";

// The spam mailbox and its table of contents in `mailboxFolder`, named by
// plain concatenation.
std::string MailboxName(std::string_view mailboxFolder);
std::string TocName(std::string_view mailboxFolder);

// The files of one run, named once from the folders it works on.
struct ExtractFileNames {
    std::string mailbox;       // MailboxName of the mailbox folder
    std::string toc;           // TocName of the mailbox folder
    std::string reportFolder;  // the report folder value, for ReportFileName
};
ExtractFileNames extractFileNames(const StoredFolders& folders);

// The report file of message `number` (from 1) in `reportFolder`:
// "_spamcop_<n>.scx" where <n> is the last two digits of the number for
// 1 to 109 ("_spamcop_9.scx", "_spamcop_10.scx", "_spamcop_00.scx" for 100),
// and the whole number from 110 on ("_spamcop_110.scx"), so that no two
// numbers share a name.
std::string ReportFileName(std::string_view reportFolder, std::uint64_t number);

// Whether `entry`, a name in reportFilesFolder(reportFolder), is a report
// file name of `reportFolder` whatever its number: the folder value's last
// part, "_spamcop_", anything, ".scx", with ASCII letters in either case (as
// Windows reads names).
bool isReportFileNameOfAnyNumber(std::string_view reportFolder, std::string_view entry);

// The folder the report files of `reportFolder` are made in, as the host
// layer's folder calls take it: the folder part of their names, "" for the
// current directory.
std::string reportFilesFolder(std::string_view reportFolder);

}  // namespace corvinel
