#pragma once

#include <array>
#include <optional>
#include <string>

namespace corvinel {

// The ten standard names of a version-information string table, in their
// usual order. Only the third, "FileVersion", is looked up.
inline constexpr std::array<const char*, 10> VersionInfoKeys = {
    "CompanyName",      "FileDescription",  "FileVersion", "InternalName", "LegalCopyright",
    "LegalTradeMarks",  "OriginalFileName", "ProductName", "ProductVersion", "Comments",
};

// The full path of the running program's own file (the target of
// /proc/self/exe on Linux, the module's file name on Windows, in the ANSI code
// page with "?" for the characters it lacks); "" when the system does not
// tell.
std::string ownProgramPath();

// The application title: the file name of `programPath` without its folder
// and without everything from its first "." on, every letter after the first
// in lower case ("Corvinel" for "/usr/bin/Corvinel", "My" for "MY.PROG"). On
// Windows "\", "/" and the ":" of a drive end a folder as well.
std::string applicationTitle(const std::string& programPath);

// The "FileVersion" value of the string table for language 0409, code page
// 04E4 in the version information of the file at `programPath`, read with
// GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueA (on Linux
// the "A" calls of VersionInfo.h); nothing when the file has no version
// information, no such table or no such value. An empty value is a value: "".
// On Windows `programPath` is bytes in the ANSI code page, and the path
// ownProgramPath() gives names the program's own file wherever it lies.
std::optional<std::string> programFileVersion(const std::string& programPath);

}  // namespace corvinel
