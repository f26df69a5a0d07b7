// The start of the program itself, run as a separate process: where there
// is no display to open the window on, it says so in one line and exits with
// status 1 before it reads or writes any file; SIGTERM closes its window.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kSettings = "/mail/\r\n/reports/\r\n";

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read " + path.toUtf8() + ">");
}

// The names, sizes, times and bytes of the files in `folder`.
QStringList snapshot(const QString& folder)
{
    QStringList files;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        files << file.fileName() + " " + QString::number(file.size()) + " "
                     + file.lastModified().toString(Qt::ISODateWithMs) + " "
                     + QString::fromLatin1(readBytes(file.filePath()).toHex());
    return files;
}

}  // namespace

class ProgramStartTest : public QObject {
    Q_OBJECT

private slots:
    void noDisplay_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("neither variable set") << QStringList();
        QTest::newRow("both set empty") << QStringList({"DISPLAY=", "WAYLAND_DISPLAY="});
    }

    // Started with an environment that names no display, as from a text
    // console or cron, in a folder that holds a settings file. The file
    // calls are watched with strace: the settings file is not even opened.
    void noDisplay()
    {
        QFETCH(QStringList, environment);
        if (!QFileInfo("/usr/bin/strace").isExecutable())
            QSKIP("strace is not installed (tools/setup installs it)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkdir(dir.filePath("run")));
        const QString runFolder = dir.filePath("run");
        {
            QFile settings(runFolder + "/Corvinel.ini");
            QVERIFY(settings.open(QIODevice::WriteOnly));
            QCOMPARE(settings.write(kSettings), kSettings.size());
        }
        const QStringList before = snapshot(runFolder);

        QProcess program;
        QProcessEnvironment clean;
        // LeakSanitizer, in a sanitizer build, cannot work under strace.
        clean.insert("ASAN_OPTIONS", "detect_leaks=0");
        for (const QString& variable : environment)
            clean.insert(variable.section('=', 0, 0), variable.section('=', 1));
        program.setProcessEnvironment(clean);
        program.setWorkingDirectory(runFolder);
        const QString trace = dir.filePath("trace");
        program.start("/usr/bin/strace", {"-f", "-qq", "-e", "trace=%file", "-o", trace, CORVINEL_PROGRAM});
        QVERIFY(program.waitForFinished(30000));

        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        const QByteArray message = program.readAllStandardError();
        QVERIFY2(message.endsWith('\n') && message.count('\n') == 1, message.constData());
        QVERIFY2(message.contains("no display to open the window on"), message.constData());

        QCOMPARE(snapshot(runFolder), before);
        const QByteArray calls = readBytes(trace);
        QVERIFY2(calls.contains("execve(\"" CORVINEL_PROGRAM "\""), calls.constData());
        QVERIFY2(!calls.contains("Corvinel.ini"), calls.constData());
    }

    // A platform of Qt's named on the command line is Qt's to open: the
    // program does not stop for want of a display.
    void platformArgumentIsLeftToQt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess program;
        program.setProcessEnvironment(QProcessEnvironment());
        program.setWorkingDirectory(dir.path());
        program.start(CORVINEL_PROGRAM, {"-platform", "offscreen"});
        QVERIFY(program.waitForStarted());
        const bool finished = program.waitForFinished(2000);
        if (!finished) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(!finished, program.readAllStandardError().constData());
    }

    // SIGTERM, as the end of a session or `kill` sends it, closes the window
    // as its close box does: the program ends normally, with status 0, and
    // the settings file is not written. (A run going on would be stopped
    // first; the window tests hold one and close it.)
    void sigtermClosesTheWindowWithoutSaving()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        {
            QFile settings(dir.filePath("Corvinel.ini"));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            QCOMPARE(settings.write(kSettings), kSettings.size());
        }
        const QStringList before = snapshot(dir.path());
        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.start(CORVINEL_PROGRAM, {"-platform", "offscreen"});
        QVERIFY(program.waitForStarted());
        // Time for the window to come up and the handler to be in place.
        QVERIFY2(!program.waitForFinished(3000), program.readAllStandardError().constData());
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(snapshot(dir.path()), before);
    }
};

QTEST_MAIN(ProgramStartTest)
#include "ProgramStartTest.moc"
