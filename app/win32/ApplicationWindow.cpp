/*
 * Creates the unseen window that owns the main one and passes on to it what the taskbar asks. The
 * constructor hands its object to the window procedure through the creation call, so messages find
 * the object from WM_NCCREATE on. Activation and closing go to the main window once setMainWindow
 * has named it; until then both do nothing.
 */
#include "app/win32/ApplicationWindow.h"

namespace {

const char* const kWindowClass = "TApplication";

}  // namespace

ApplicationWindow::ApplicationWindow(const std::string& title)
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass {};
    // The class is registered once per process; a later object finds it and reuses it.
    if (!GetClassInfoExA(instance, kWindowClass, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &ApplicationWindow::windowProcedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExA(&windowClass);
    }
    const int left = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int top = GetSystemMetrics(SM_CYSCREEN) / 2;
    m_window = CreateWindowExA(0, kWindowClass, title.c_str(),
                               WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, left, top, 0,
                               0, nullptr, nullptr, instance, this);
    // Shown despite its zero size, since a hidden window gets no taskbar entry.
    ShowWindow(m_window, SW_SHOWNORMAL);
}

void ApplicationWindow::setMainWindow(HWND window)
{
    m_mainWindow = window;
}

ApplicationWindow::~ApplicationWindow()
{
    // Destroying an owner also destroys the windows it owns; WinMain declares the form later, so
    // the form goes first.
    DestroyWindow(m_window);
}

LRESULT CALLBACK ApplicationWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object comes with the first message, WM_NCCREATE.
    if (message == WM_NCCREATE)
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams));
    const auto* application = reinterpret_cast<ApplicationWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    const HWND mainWindow = application ? application->m_mainWindow : nullptr;
    switch (message) {
    case WM_ACTIVATE:
        // A click on the taskbar entry activates this window: the main window
        // takes the activation, and with it the keyboard.
        if (LOWORD(wParam) != WA_INACTIVE)
            if (mainWindow && IsWindow(mainWindow) && IsWindowVisible(mainWindow))
                SetActiveWindow(mainWindow);
        return 0;
    case WM_CLOSE:
        // Closing from the taskbar closes the main window as its close box
        // does.
        if (mainWindow && IsWindow(mainWindow))
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        // Not passed to DefWindowProcA, which would destroy this window, and the main window with
        // it, even during a run.
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
