#pragma once

#include <optional>
#include <string>

// File names on Windows. The program holds a name as bytes in the ANSI code
// page, the code page of the system's "A" file calls, as the edit boxes and
// the stored files do; the system holds names in wide characters, whole. A
// name the system gives back (the current directory, the program's own file)
// may hold characters that the ANSI code page lacks: it reaches the system
// again in wide characters.
namespace corvinel {

// `name` in wide characters, converted as the "A" file calls convert it.
std::wstring wideFileName(const std::string& name);

// `name` in the code page of the "A" file calls, when that code page has
// every character of it; nothing when it lacks one.
std::optional<std::string> ansiFileName(const std::wstring& name);

// `name` in the code page of the "A" file calls as the "A" calls that give a
// name back convert it: a character that code page lacks becomes the nearest
// one it has, or "?".
std::string lossyAnsiFileName(const std::wstring& name);

}  // namespace corvinel
