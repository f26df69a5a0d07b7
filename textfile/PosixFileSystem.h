#pragma once

#include "textfile/FileSystem.h"
#include "textfile/WineDrive.h"

#include <functional>
#include <memory>
#include <string>

namespace corvinel {

// A host layer for POSIX systems. Besides plain paths it takes the names of
// the mail client's own folders under Wine (WineDrive.h): a drive letter leads
// into the Wine prefix under the home folder that `homeFolder` gives, asked
// once, when the first such name needs it. systemFileSystem() is one that asks
// homeFolderOfUser(); this lets a test put a home folder of its own in place.
std::unique_ptr<FileSystem> makePosixFileSystem(std::function<std::string()> homeFolder);

}  // namespace corvinel
