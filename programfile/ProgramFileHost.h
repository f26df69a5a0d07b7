#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the program file layer asks of the system it runs on. One file per
// system answers, chosen by the build: PosixProgramFile.cpp over the version
// block of VersionInfo.h, WindowsProgramFile.cpp over the system's version
// calls. Only ProgramFile.cpp and those two use it.
namespace corvinel::host {

// The characters that end a folder in a path on this system.
std::string_view folderSeparators();

// A copy of the whole version information of the file at `programPath`, made
// with GetFileVersionInfoSize and GetFileVersionInfo; nothing when the file
// cannot be read or has no version information.
std::optional<std::vector<unsigned char>> versionInformation(const std::string& programPath);

// The value `subBlock` names in `information` (a copy made by
// versionInformation), as VerQueryValueA finds it: its first byte and the
// length the system gives, which on Windows counts a string's terminating
// zero. Nothing when the table or the value is not there.
std::optional<std::string_view> versionValue(const std::vector<unsigned char>& information, const std::string& subBlock);

}  // namespace corvinel::host
