#pragma once

#include <optional>
#include <string>

namespace corvinel {

// How the host layer on POSIX systems reads a formed name. A name that begins
// with a drive letter, a colon and a separator ("C:\Eudora\_spam.mbx",
// "C:/Eudora/...") is one of the mail client's own, running under Wine: it
// names that drive of the user's default Wine prefix,
// <home>/.wine/dosdevices/c:/Eudora/_spam.mbx, whatever the drive leads to.
// The letter is taken in lower case, as Wine names the drives there; the rest
// of the name is kept as it is, so the same folder is found that a plain path
// to the drive would find. Where the user has no such prefix or drive, opening
// the name fails as any name in a missing folder does, with kInvalidFilename.
// A drive letter and colon without a separator ("C:_spam.mbx", "C::") names
// the current folder of a drive, or a raw device, which have no meaning here:
// no file (kInvalidFilename). In every name a backslash is a folder separator,
// as the window's captions ask the user to end folders with one; file names
// never hold one. Only the host path is made this way: the name itself, and so
// any stored folder value, is never changed.

// True when `name` begins with an ASCII letter (whatever the locale) and a
// colon: a name on a drive of the mail client's own system, whose host path
// needs the home folder.
bool startsWithDriveLetter(const std::string& name);

// The host path that the formed name `name` stands for, with `homeFolder` as
// the user's home folder (looked at only for a drive-letter name). None when
// the name names no file: it holds a NUL byte (the host would cut it there and
// reach another file), or it begins with a drive letter that leads nowhere
// here (no separator after the colon, no home folder, or one that is not an
// absolute path).
std::optional<std::string> hostPathOf(const std::string& name, const std::string& homeFolder);

// The formed name that leads to `hostPath` again: the path itself, or "./"
// before it when it would otherwise read as a drive-letter name.
std::string formedNameOf(const std::string& hostPath);

// The home folder of the user running the program, from the system's user
// database (never from the environment); "" when the user has no entry.
std::string homeFolderOfUser();

}  // namespace corvinel
