// The program entry: creates the one window and runs it until it is closed.
#include "app/win32/ApplicationWindow.h"
#include "app/win32/CorvinelUnit.h"
#include "programfile/ProgramFile.h"
#include "settings/Settings.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const std::string programPath = corvinel::ownProgramPath();
    // The taskbar entry shows the application title and the program's icon.
    ApplicationWindow application(corvinel::applicationTitle(programPath));
    corvinel::Settings settings;
    TForm1 window(settings, programPath, {}, corvinel::systemFileSystem(), application.handle());
    // Closed already, by a close that came while the start-up's error box
    // was up.
    if (!window.handle())
        return 0;
    window.sharePauseRecords(corvinel::systemPauseRecords());
    application.setMainWindow(window.handle());
    window.quitWhenClosed = true;

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (window.filterBeforeDispatch(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
