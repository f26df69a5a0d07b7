// How long the window's message loop waits during a run, on Windows: the
// window runs the Extract action on a mailbox while a timer that fires every
// millisecond notes the longest gap between two of its turns. Nothing is
// asserted; the figures go to window_loop_bench.txt in SCRATCH.
//
//   window_loop_bench.exe SCRATCH
//
// SCRATCH holds mail\_spam.mbx and an empty reports\; the settings file is
// written there, and it becomes the current directory.
#include "app/win32/CorvinelUnit.h"
#include "settings/Settings.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

LARGE_INTEGER frequency;
LARGE_INTEGER lastTurn;
double longestGapMs = 0;
long turns = 0;

double millisecondsSince(const LARGE_INTEGER& from)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void CALLBACK onProbe(HWND, UINT, UINT_PTR, DWORD)
{
    longestGapMs = std::max(longestGapMs, millisecondsSince(lastTurn));
    QueryPerformanceCounter(&lastTurn);
    ++turns;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    const std::string scratch = commandLine;
    if (scratch.empty() || !SetCurrentDirectoryA(scratch.c_str()))
        return 2;
    char full[MAX_PATH] {};
    GetCurrentDirectoryA(MAX_PATH, full);
    const std::string folder = std::string(full) + "\\";
    FILE* settingsFile = std::fopen("Corvinel.ini", "wb");
    if (!settingsFile)
        return 1;
    std::fprintf(settingsFile, "%smail\\\r\n%sreports\\\r\n", folder.c_str(), folder.c_str());
    std::fclose(settingsFile);

    corvinel::Settings settings;
    std::string error;
    TForm1 window(settings, "window_loop_bench.exe",
                  [&error](HWND, const std::string&, const std::string& text) { error = text; });
    window.setTaskbarPresenter([](HWND, corvinel::TaskbarProgress, unsigned) {});

    QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER runStart;
    QueryPerformanceCounter(&runStart);
    lastTurn = runStart;
    const UINT_PTR probe = SetTimer(nullptr, 0, 1, onProbe);
    PostMessageA(window.control(corvinel::ControlId::btnExtractEmailMessages), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(window.control(corvinel::ControlId::btnExtractEmailMessages), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    bool started = false;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!window.filterBeforeDispatch(message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        started = started || window.running();
        if (started && !window.running())
            break;
    }
    KillTimer(nullptr, probe);
    const double runMs = millisecondsSince(runStart);

    char count[64] {};
    GetWindowTextA(window.control(corvinel::ControlId::lblMessageCount), count, sizeof count);
    FILE* out = std::fopen("window_loop_bench.txt", "w");
    if (!out)
        return 1;
    std::fprintf(out, "%s; run %.2f s; the message loop turned %ld times, its longest wait %.1f ms (timer every 1 ms)%s%s\n",
                 count, runMs / 1000.0, turns, longestGapMs, error.empty() ? "" : "; error box: ", error.c_str());
    std::fclose(out);
    return 0;
}
