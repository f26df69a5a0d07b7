#include "textfile/WindowsNames.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace corvinel {

namespace {

// The code page of the "A" file calls: the ANSI one unless the program has
// switched them to the OEM one, which this program never does.
UINT fileCodePage()
{
    return ::AreFileApisANSI() ? ::GetACP() : ::GetOEMCP();
}

// `name` in `codePage`; `lossy` tells whether a character was missing there
// (only asked where the code page allows it: UTF-8 lacks none).
std::string narrowed(const std::wstring& name, UINT codePage, DWORD flags, BOOL* lossy)
{
    if (name.empty())
        return {};
    const int wideLength = static_cast<int>(name.size());
    const int length = ::WideCharToMultiByte(codePage, flags, name.data(), wideLength, nullptr, 0, nullptr, lossy);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, flags, name.data(), wideLength, narrow.data(), length, nullptr, lossy);
    return narrow;
}

}  // namespace

std::wstring wideFileName(const std::string& name)
{
    if (name.empty())
        return {};
    const UINT codePage = fileCodePage();
    const int narrowLength = static_cast<int>(name.size());
    const int length = ::MultiByteToWideChar(codePage, 0, name.data(), narrowLength, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, name.data(), narrowLength, wide.data(), length);
    return wide;
}

std::optional<std::string> ansiFileName(const std::wstring& name)
{
    const UINT codePage = fileCodePage();
    if (codePage == CP_UTF8)
        return narrowed(name, codePage, 0, nullptr);
    // Without the nearest character for a missing one ("a" for "ā"), which
    // would name another file.
    BOOL lossy = FALSE;
    std::string narrow = narrowed(name, codePage, WC_NO_BEST_FIT_CHARS, &lossy);
    if (lossy)
        return std::nullopt;
    return narrow;
}

std::string lossyAnsiFileName(const std::wstring& name)
{
    return narrowed(name, fileCodePage(), 0, nullptr);
}

}  // namespace corvinel
