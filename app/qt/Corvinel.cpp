// The program entry: creates the one window and runs it until it is closed.
#include "app/qt/CorvinelUnit.h"
#include "app/shared/ProgramFile.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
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
