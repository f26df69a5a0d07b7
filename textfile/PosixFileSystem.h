#pragma once

#include "textfile/FileSystem.h"

#include <functional>
#include <memory>
#include <string>

namespace corvinel {

// The host layer on POSIX systems. Besides plain paths it takes the names of
// the mail client's own folders under Wine: a name that begins with a drive
// letter, a colon and a separator ("C:\Eudora\_spam.mbx", "C:/Eudora/...")
// names that drive of the user's default Wine prefix,
// <home>/.wine/dosdevices/c:/Eudora/_spam.mbx. Where the user has no such
// prefix or drive, opening the name fails as any name in a missing folder
// does, with kInvalidFilename. A drive letter and colon not followed by a
// separator ("C:_spam.mbx") names no file (kInvalidFilename). Only the host
// path is made this way: the name itself, and so any stored folder value, is
// never changed.

// The home folder of the user running the program, from the system's user
// database (never from the environment); "" when the user has no entry.
std::string homeFolderOfUser();

// A POSIX host layer whose drive-letter names lead into the Wine prefix under
// the home folder that `homeFolder` gives, asked once, when the first such
// name needs it. systemFileSystem() is one that asks homeFolderOfUser(); this
// lets a test put a home folder of its own in place.
std::unique_ptr<FileSystem> makePosixFileSystem(std::function<std::string()> homeFolder);

}  // namespace corvinel
