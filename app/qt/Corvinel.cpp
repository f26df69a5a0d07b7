// The program entry: creates the one window and runs it until it is closed.
#include "app/qt/CorvinelUnit.h"
#include "app/shared/ProgramFile.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether there is a display to open the window on: an X display or a Wayland
// compositor named in the environment, or a platform of Qt's chosen by the
// user (QT_QPA_PLATFORM, -platform), which Qt then opens or refuses itself.
bool hasDisplay(int argc, char* argv[])
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Without a display Qt would abort with a core; here the program stops
    // before it reads or writes anything.
    if (!hasDisplay(argc, argv)) {
        std::fputs("Corvinel: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set)\n",
                   stderr);
        return EXIT_FAILURE;
    }

    QApplication application(argc, argv);
    const std::string programPath = corvinel::ownProgramPath();
    // The taskbar entry shows the application title and the program's icon.
    QApplication::setApplicationName(QString::fromStdString(corvinel::applicationTitle(programPath)));
    QApplication::setDesktopFileName("corvinel");
    QApplication::setWindowIcon(QIcon(":/corvinel.svg"));

    corvinel::Settings settings;
    TForm1 window(settings, programPath);
    window.show();
    return application.exec();
}
