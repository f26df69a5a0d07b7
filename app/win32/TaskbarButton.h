#pragma once

#include "app/shared/TaskbarProgress.h"

#include <windows.h>

struct ITaskbarList3;

// The progress of a run on the program's taskbar button, as Explorer shows a
// long copy (ITaskbarList3, from Windows 7 on). Where the system has no such
// taskbar, or no taskbar at all, it does nothing.
class TaskbarButton {
public:
    TaskbarButton();
    ~TaskbarButton();
    TaskbarButton(const TaskbarButton&) = delete;
    TaskbarButton& operator=(const TaskbarButton&) = delete;

    // Shows `state` with `thousandths` of the run done on the button of
    // `window`; None takes the progress away again.
    void showProgress(HWND window, corvinel::TaskbarProgress state, unsigned thousandths);

private:
    bool m_comInitialized = false;
    ITaskbarList3* m_taskbar = nullptr;
    // Asked for once, on the first progress shown.
    bool m_asked = false;
};
