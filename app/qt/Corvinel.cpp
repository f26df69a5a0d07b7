// The program entry: creates the one window and runs it until it is closed.
#include "app/qt/CorvinelUnit.h"
#include "app/shared/ProgramFile.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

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

// SIGTERM, as the end of the session or `kill` sends it, reaches the event
// loop through this pair of sockets: a signal handler may do no more than
// write a byte.
int terminationSockets[2] = {-1, -1};

void onTermination(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationSockets[1], &byte, 1);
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

    // SIGTERM closes the window as its close box does: a run going on stops
    // at its next message first, and the settings are not written.
    std::unique_ptr<QSocketNotifier> termination;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationSockets) == 0) {
        termination = std::make_unique<QSocketNotifier>(terminationSockets[0], QSocketNotifier::Read);
        QObject::connect(termination.get(), &QSocketNotifier::activated, &window, [&window] {
            char byte;
            [[maybe_unused]] const ssize_t read = ::read(terminationSockets[0], &byte, 1);
            window.close();
        });
        struct sigaction action {};
        action.sa_handler = onTermination;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    }
    // The session manager may end the program once this returns: a run
    // going on is stopped and waited for, and the window closes after it.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager&) {
        if (window.running()) {
            window.close();
            window.stopRunAndWait();
        }
    });

    window.show();
    return application.exec();
}
