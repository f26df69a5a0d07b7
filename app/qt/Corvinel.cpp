// The program entry: creates the one window and runs it until it is closed.
#include "app/qt/CorvinelUnit.h"
#include "app/qt/SessionBus.h"
#include "app/qt/WindowLossWatch.h"
#include "programfile/ProgramFile.h"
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

// The signals that close the window as its close box does, so that a run
// going on stops safely before the program ends: SIGTERM, as the end of the
// session or `kill` sends it; SIGHUP, when the terminal that started the
// program closes; SIGINT and SIGQUIT, Ctrl+C and Ctrl+\ in that terminal.
// They reach the event loop through this pair of sockets, as the byte of
// the signal's number: a signal handler may do no more than write it.
constexpr int kClosingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
int closingSignalSockets[2] = {-1, -1};

void onClosingSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(closingSignalSockets[1], &byte, 1);
}

// The status the program ends with after SIGHUP, SIGINT or SIGQUIT closed
// it: 128 and the signal's number, as a shell reports a program the signal
// ended. SIGTERM, the ordinary end of the session, ends it with status 0 as
// the close box does.
int statusAfter(int signal)
{
    return signal == SIGTERM ? EXIT_SUCCESS : 128 + signal;
}

// The status of a program whose display went away while its window was up
// (sysexits' EX_UNAVAILABLE): distinct from status 1, which says that there
// was no display at the start.
constexpr int kDisplayLostStatus = 69;

// Qt's X11 platform ends the program with exit() when its connection to the
// display breaks ("The X11 connection broke"), from inside the event loop,
// the window and a run beside it still there. Registered with atexit() after
// everything of Qt's, this runs before Qt's own clean-up: a run going on
// stops at its next message (its reports removed, the mailbox untouched) or,
// writing its last report already, goes to its end, and the program ends with
// its own status. Xlib's default handler of a broken connection calls exit()
// as well, and any other exit() while the window is up is taken the same
// way. After main() has returned the window is gone, and the exit goes on as
// ever.
void onExitWithWindowUp()
{
    if (!Form1)
        return;
    Form1->stopRunAndWait();
    std::fflush(nullptr);
    std::_Exit(kDisplayLostStatus);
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

    // Started outside a desktop session (an SSH login, a terminal on a bare
    // X display), the program uses no session bus rather than have one
    // started that would outlive it.
    startNoSessionBus();
    QApplication application(argc, argv);
    const std::string programPath = corvinel::ownProgramPath();
    // The taskbar entry shows the application title and the program's icon.
    QApplication::setApplicationName(QString::fromStdString(corvinel::applicationTitle(programPath)));
    QApplication::setDesktopFileName("corvinel");
    QApplication::setWindowIcon(QIcon(":/corvinel.svg"));

    corvinel::Settings settings;
    TForm1 window(settings, programPath);
    window.sharePauseRecords(corvinel::systemPauseRecords());

    // A closing signal closes the window as its close box does: a run going
    // on stops at its next message first, and the settings are not written.
    // A signal ignored from the start, as `nohup` and a shell's background
    // job leave SIGHUP, SIGINT and SIGQUIT, stays ignored.
    int closedBySignal = 0;
    std::unique_ptr<QSocketNotifier> closingSignal;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, closingSignalSockets) == 0) {
        closingSignal = std::make_unique<QSocketNotifier>(closingSignalSockets[0], QSocketNotifier::Read);
        QObject::connect(closingSignal.get(), &QSocketNotifier::activated, &window, [&window, &closedBySignal] {
            char byte;
            if (::read(closingSignalSockets[0], &byte, 1) == 1 && !closedBySignal)
                closedBySignal = byte;
            window.close();
        });
        for (const int signal : kClosingSignals) {
            struct sigaction before {};
            ::sigaction(signal, nullptr, &before);
            if (signal != SIGTERM && before.sa_handler == SIG_IGN)
                continue;
            struct sigaction action {};
            action.sa_handler = onClosingSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(signal, &action, nullptr);
        }
    }
    // Another program that destroys the window's X11 window (`xdotool
    // windowclose`) closes it as its close box does.
    const WindowLossWatch windowLoss(window, [&window] { window.close(); });
    // The session manager may end the program once this returns: a run
    // going on is stopped and waited for, and the window closes after it.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.sessionEnding(); });

    window.show();
    std::atexit(onExitWithWindowUp);
    const int status = application.exec();
    return closedBySignal ? statusAfter(closedBySignal) : status;
}
