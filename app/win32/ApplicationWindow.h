#pragma once

#include <windows.h>

#include <string>

// The program's taskbar entry, as the application object of the original
// toolkit keeps it: a window that is never seen (it has no size), titled with
// the application title and showing the program's icon, which owns the main
// window. An owned window has no taskbar entry of its own, so the taskbar
// shows the application title, not the window's caption. Minimising the main
// window minimises this one, which hides the windows it owns; restoring it
// from the taskbar shows them again.
class ApplicationWindow {
public:
    explicit ApplicationWindow(const std::string& title);
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    HWND handle() const { return m_window; }
    // The main window, which this one owns.
    void setMainWindow(HWND window);

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    HWND m_mainWindow = nullptr;
};
