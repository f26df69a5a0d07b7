// How long the window's event loop waits during a run: the window (Qt,
// offscreen unless a platform is given) runs the Extract action on a mailbox
// while a timer that fires every millisecond notes the longest gap between
// two of its turns. Nothing is asserted; the figures are printed.
//
//   window_loop_bench SCRATCH
//
// SCRATCH holds mail/_spam.mbx (made by mailbox_generator) and an empty
// reports/; the settings file is written there, and it becomes the current
// directory.
#include "app/qt/CorvinelUnit.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: window_loop_bench SCRATCH\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString scratch = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir::setCurrent(scratch);
    QFile settingsFile("Corvinel.ini");
    if (!settingsFile.open(QIODevice::WriteOnly))
        return 1;
    settingsFile.write((scratch + "/mail/\r\n" + scratch + "/reports/\r\n").toUtf8());
    settingsFile.close();

    corvinel::Settings settings;
    TForm1 window(settings, QCoreApplication::applicationFilePath().toStdString(),
                  [](QWidget*, const QString&, const QString& text) {
                      std::fprintf(stderr, "error box: %s\n", qPrintable(text));
                  });
    window.setTaskbarPresenter([](corvinel::TaskbarProgress, unsigned) {});
    window.show();

    QElapsedTimer sinceLastTurn;
    qint64 longestGapNs = 0;
    long turns = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceLastTurn.nsecsElapsed());
        sinceLastTurn.restart();
        ++turns;
    });

    QElapsedTimer run;
    run.start();
    sinceLastTurn.start();
    probe.start(1);
    window.button(corvinel::ControlId::btnExtractEmailMessages)->click();
    while (window.running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    probe.stop();
    std::printf("%s; run %.2f s; the event loop turned %ld times, its longest wait %.1f ms (timer every 1 ms)\n",
                qPrintable(window.label(corvinel::ControlId::lblMessageCount)->text()), double(run.nsecsElapsed()) / 1e9,
                turns, double(longestGapNs) / 1e6);
    return 0;
}
