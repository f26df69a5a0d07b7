#pragma once

#include <string>

namespace corvinel {

// The two stored folders: where the spam mailbox is, and where the report
// files go. Both hold folder values (settings/FolderValue.h).
struct StoredFolders {
    std::string EudoraSpamMailboxLocation;
    std::string SpamcopReportingFileLocation;
};

}  // namespace corvinel
