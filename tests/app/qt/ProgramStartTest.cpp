// The start and the end of the program itself, run as a separate process:
// where there is no display to open the window on, it says so in one line and
// exits with status 1 before it reads or writes any file; SIGTERM closes its
// window; a signal, the loss of its display or of its window during a run
// stops the run safely before the program ends; started outside a desktop
// session, it has no session bus started for it.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>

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

const QByteArray kMessage = "From ???@??? Mon Mar 04 09:12:44 2024\r\nSubject: spam\r\n\r\nbody\r\n";

// Runs `program` with `arguments` to its end; its exit status, or -1 when it
// did not end within 30 seconds or crashed.
int runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
             QByteArray* output = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// An X display of the test's own (tools/virtual-display), ended with it.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        QByteArray started;
        const int status = runToEnd(VIRTUAL_DISPLAY, {"--start"}, QProcessEnvironment::systemEnvironment(), &started);
        const QList<QByteArray> words = started.simplified().split(' ');
        if (status == 0 && words.size() == 2) {
            m_name = QString::fromLatin1(words[0]);
            m_server = words[1].toInt();
        }
    }
    ~VirtualDisplay() { end(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":NUMBER", or empty when no display could be opened.
    QString name() const { return m_name; }
    // Ends the X server, as a crash of it or the end of a remote session.
    void end()
    {
        if (m_server > 0)
            ::kill(m_server, SIGKILL);
        m_server = 0;
    }

private:
    QString m_name;
    pid_t m_server = 0;
};

// The environment of the program in the X display `display`: the test's
// own, with no session bus (an address that cannot be reached), so that
// neither the person's bus nor one started for the program is reached, and
// with a runtime folder of the case's own in `dir`, where the program keeps
// its pause records: no case's run holds a press of the next.
QProcessEnvironment programEnvironment(const QString& display, const QTemporaryDir& dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = dir.filePath("case-runtime");
    if (QDir().mkdir(runtime))
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("DISPLAY", display);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // LeakSanitizer, in a sanitizer build, cannot work under strace.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    return environment;
}

// Writes `bytes` as the whole of the file `path`.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// In `dir`: a mailbox folder `mail` holding three messages and an empty
// report folder `reports`, both named by the Corvinel.ini there.
bool makeMailAndReportFolders(const QTemporaryDir& dir)
{
    const QString mail = dir.filePath("mail");
    const QString reports = dir.filePath("reports");
    return QDir().mkdir(mail) && QDir().mkdir(reports)
           && writeFile(dir.filePath("Corvinel.ini"), (mail + "/\r\n" + reports + "/\r\n").toUtf8())
           && writeFile(mail + "/_spam.mbx", kMessage + kMessage + kMessage);
}

// The process ids of the children of `process`, as the kernel lists them.
QStringList childrenOf(qint64 process)
{
    QFile children(QString("/proc/%1/task/%1/children").arg(process));
    return children.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(children.readAll()).split(' ', Qt::SkipEmptyParts)
               : QStringList();
}

// Whether process `process` has a handler of its own for `signal`, as the
// kernel shows it (the mask of caught signals in /proc/PID/status).
bool catchesSignal(qint64 process, int signal)
{
    QFile status(QString("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Where the session bus that the program is given lives.
enum class Bus { Unnamed, EmptyAddress, PlainFileInRuntimeFolder, SocketInRuntimeFolder, Address };

// What ends the program while its run is held.
enum class Ending { Signal, DisplayEnds, WindowDestroyed };

}  // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Bus)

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
        // Sent once the handler is in place: before it, SIGTERM would end the
        // program as it ends any program that does not handle it.
        QVERIFY2(QTest::qWaitFor([&] { return catchesSignal(program.processId(), SIGTERM); }, 30000),
                 program.readAllStandardError().constData());
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(snapshot(dir.path()), before);
    }

    void noSessionBusIsStarted_data()
    {
        QTest::addColumn<Bus>("bus");
        QTest::newRow("no address, no runtime folder") << Bus::Unnamed;
        QTest::newRow("an empty address, an empty runtime folder") << Bus::EmptyAddress;
        QTest::newRow("a plain file named bus in the runtime folder") << Bus::PlainFileInRuntimeFolder;
        QTest::newRow("the session's socket in the runtime folder") << Bus::SocketInRuntimeFolder;
        QTest::newRow("an address") << Bus::Address;
    }

    // The built program in an X display of the test's own, as from an SSH
    // login or a terminal on a bare X server: where no session bus is named
    // it has none started for it (libdbus would start one with dbus-launch,
    // which outlives the program), and where one is named, by its address
    // or as the session's socket, it talks to that one. Watched with strace:
    // the program starts no other program (not even one that is not
    // installed), and it connects to the bus that the test started for it.
    void noSessionBusIsStarted()
    {
        QFETCH(Bus, bus);
        for (const char* tool : {"/usr/bin/strace", "/usr/bin/xdotool", "/usr/bin/dbus-daemon"})
            if (!QFileInfo(tool).isExecutable())
                QSKIP(qPrintable(QString(tool) + " is not installed (tools/setup installs it)"));
        VirtualDisplay display;
        if (display.name().isEmpty())
            QSKIP("no virtual display could be opened (tools/virtual-display)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString runtime = dir.filePath("runtime");
        QVERIFY(QDir().mkdir(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcessEnvironment environment = programEnvironment(display.name(), dir);
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("XDG_RUNTIME_DIR");
        QString busSocket;  // the test's own bus, where the program is given one
        switch (bus) {
        case Bus::Unnamed:
            break;
        case Bus::EmptyAddress:
            environment.insert("DBUS_SESSION_BUS_ADDRESS", "");
            environment.insert("XDG_RUNTIME_DIR", runtime);
            break;
        case Bus::PlainFileInRuntimeFolder: {
            QFile plain(runtime + "/bus");
            QVERIFY(plain.open(QIODevice::WriteOnly));
            environment.insert("XDG_RUNTIME_DIR", runtime);
            break;
        }
        case Bus::SocketInRuntimeFolder:
            busSocket = runtime + "/bus";
            environment.insert("XDG_RUNTIME_DIR", runtime);
            break;
        case Bus::Address:
            busSocket = dir.filePath("elsewhere");
            environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busSocket);
            environment.insert("XDG_RUNTIME_DIR", runtime);
            break;
        }
        QProcess busDaemon;
        if (!busSocket.isEmpty()) {
            busDaemon.start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address",
                                                     "--address=unix:path=" + busSocket});
            // The address is printed once the bus takes connections.
            QVERIFY2(busDaemon.waitForReadyRead(10000), busDaemon.readAllStandardError().constData());
        }
        const auto stopBus = qScopeGuard([&busDaemon] {
            busDaemon.terminate();
            busDaemon.waitForFinished();
        });

        const QString trace = dir.filePath("trace");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        program.start("/usr/bin/strace",
                      {"-f", "-qq", "-e", "trace=execve,connect", "-o", trace, CORVINEL_PROGRAM});
        QVERIFY(program.waitForStarted());
        // Once the window shows, Qt's accessibility bridge has asked for the
        // session bus.
        QCOMPARE(runToEnd("/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Corvinel"},
                          environment),
                 0);
        const QString programId = childrenOf(program.processId()).value(0);
        QVERIFY(!programId.isEmpty());
        QCOMPARE(::kill(programId.toInt(), SIGTERM), 0);
        // strace ends once every process it follows has ended: a bus started
        // for the program would keep it.
        const bool finished = program.waitForFinished(10000);
        if (!finished) {
            for (const QString& left : childrenOf(program.processId()))
                ::kill(left.toInt(), SIGKILL);
            program.kill();
            program.waitForFinished();
        }
        const QByteArray calls = readBytes(trace);
        QVERIFY2(finished, ("a process the program started outlived it:\n" + calls).constData());
        QCOMPARE(program.exitCode(), 0);

        QList<QByteArray> started;
        for (const QByteArray& line : calls.split('\n'))
            if (line.contains(" execve("))
                started << line;
        QVERIFY2(started.size() == 1 && started[0].contains("execve(\"" CORVINEL_PROGRAM "\""), calls.constData());
        if (!busSocket.isEmpty())
            QVERIFY2(calls.contains("sun_path=\"" + busSocket.toUtf8() + "\"}"), calls.constData());
    }

    void endDuringARun_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QStringList>("launcher");  // what starts the program
        QTest::addColumn<int>("status");            // -1: the program goes on, and its run to its end
        QTest::newRow("SIGHUP") << Ending::Signal << SIGHUP << QStringList() << 128 + SIGHUP;
        QTest::newRow("SIGINT") << Ending::Signal << SIGINT << QStringList() << 128 + SIGINT;
        QTest::newRow("SIGQUIT") << Ending::Signal << SIGQUIT << QStringList() << 128 + SIGQUIT;
        QTest::newRow("SIGTERM") << Ending::Signal << SIGTERM << QStringList() << 0;
        QTest::newRow("SIGHUP under nohup") << Ending::Signal << SIGHUP << QStringList({"nohup"}) << -1;
        QTest::newRow("X server ends") << Ending::DisplayEnds << 0 << QStringList() << 69;
        QTest::newRow("xdotool windowclose") << Ending::WindowDestroyed << 0 << QStringList() << 0;
    }

    // The built program in an X display of the test's own, its Extract button
    // clicked with xdotool on a mailbox of three messages; strace holds the
    // run for three seconds where it opens the second report, as on a slow
    // disk. Once the first report is there, the program is sent a signal,
    // its X server is killed or its window destroyed by another client: the
    // run stops at its next message, its reports are removed, the mailbox
    // and the table of contents keep every byte and time, and the program
    // ends with the status that says why. A signal ignored from the start
    // (nohup) stays ignored.
    void endDuringARun()
    {
        QFETCH(Ending, ending);
        QFETCH(int, signal);
        QFETCH(QStringList, launcher);
        QFETCH(int, status);
        for (const char* tool : {"/usr/bin/strace", "/usr/bin/xdotool"})
            if (!QFileInfo(tool).isExecutable())
                QSKIP(qPrintable(QString(tool) + " is not installed (tools/setup installs it)"));
        VirtualDisplay display;
        if (display.name().isEmpty())
            QSKIP("no virtual display could be opened (tools/virtual-display)");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(makeMailAndReportFolders(dir));
        const QString mail = dir.filePath("mail");
        const QString reports = dir.filePath("reports");
        QVERIFY(writeFile(mail + "/_spam.toc", QByteArray(104, 'x')));
        const QStringList mailBefore = snapshot(mail);

        const QProcessEnvironment environment = programEnvironment(display.name(), dir);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        // As from a terminal: the signals take their default action unless
        // the program handles them, even where this test was started with
        // them ignored (a shell's background job).
        program.setChildProcessModifier([] {
            for (const int childSignal : {SIGHUP, SIGINT, SIGQUIT})
                std::signal(childSignal, SIG_DFL);
        });
        const QStringList traced = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P",
                                    reports + "/_spamcop_2.scx", "-e", "trace=openat",
                                    "-e", "inject=openat:delay_enter=3s", CORVINEL_PROGRAM};
        const QStringList command = launcher + traced;
        program.start(command.first(), command.mid(1));
        QVERIFY(program.waitForStarted());

        QByteArray found;
        QCOMPARE(runToEnd("/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Corvinel"},
                          environment, &found),
                 0);
        const QString window = QString::fromLatin1(found.split('\n').first());
        // The program is strace's child.
        QString programId;
        QVERIFY(QTest::qWaitFor([&] {
            programId = childrenOf(program.processId()).value(0);
            return !programId.isEmpty();
        }));
        // The middle of the Extract button, in the window.
        QCOMPARE(runToEnd("/usr/bin/xdotool", {"mousemove", "--window", window, "91", "164", "click", "1"},
                          environment),
                 0);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(reports + "/_spamcop_1.scx"); }, 10000));

        switch (ending) {
        case Ending::Signal:
            QCOMPARE(::kill(programId.toInt(), signal), 0);
            break;
        case Ending::DisplayEnds:
            display.end();
            break;
        case Ending::WindowDestroyed:
            QCOMPARE(runToEnd("/usr/bin/xdotool", {"windowclose", window}, environment), 0);
            break;
        }

        if (status == -1) {
            // The run goes to its end; the program is closed after it.
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(mail + "/_spam.mbx").size() == 0; }, 20000));
            QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());
            QCOMPARE(QDir(reports).entryList(QDir::Files).size(), 3);
            QCOMPARE(::kill(programId.toInt(), SIGTERM), 0);
            status = 0;
        }
        const bool finished = program.waitForFinished(20000);
        if (!finished) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(finished, program.readAllStandardError().constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        if (launcher.isEmpty()) {
            QCOMPARE(snapshot(mail), mailBefore);
            QCOMPARE(QDir(reports).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        }
    }

    // How a person or another program presses "Extract e-mail messages", and
    // when: the press made `pressAt` ms after the mailbox was emptied, while
    // the program is stopped (SIGSTOP) from `stoppedFrom` to `stoppedUntil`
    // ms after it, and whether that press runs.
    void aPressDuringAStallCountsFromWhenItWasMade_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("stoppedFrom");
        QTest::addColumn<int>("pressAt");
        QTest::addColumn<int>("stoppedUntil");
        QTest::addColumn<bool>("runs");
        QTest::newRow("click") << "click" << 150 << 300 << 1350 << false;
        QTest::newRow("keys: Tab Tab Space, then Space") << "keys" << 150 << 300 << 1350 << false;
        QTest::newRow("click sent to the window, without a time") << "sent click" << 150 << 300 << 1350 << false;
        // Made past the pause, handled 700 ms later: it runs by its own
        // stamp, which only the X server's time read by the window places;
        // by the window's beat it would count from before the stop.
        QTest::newRow("click past the pause") << "click" << 700 << 1500 << 2200 << true;
    }

    // The built program in an X display of the test's own, stopped from
    // before any input until 500 ms after the first press, which runs (a
    // busy machine at start-up). The X server stamps a click and keys made
    // through XTest (xdotool's click and key) when they are made; xdotool's
    // click sent to the window carries no time. After the run, a press made
    // while the program is stopped again counts from when it was made, or
    // from before the stop where it has no time, however late the program
    // handles it: within the pause it does nothing, and the three reports
    // stay. A press after the pause runs.
    void aPressDuringAStallCountsFromWhenItWasMade()
    {
        QFETCH(QString, press);
        QFETCH(int, stoppedFrom);
        QFETCH(int, pressAt);
        QFETCH(int, stoppedUntil);
        QFETCH(bool, runs);
        if (!QFileInfo("/usr/bin/xdotool").isExecutable())
            QSKIP("/usr/bin/xdotool is not installed (tools/setup installs it)");
        VirtualDisplay display;
        if (display.name().isEmpty())
            QSKIP("no virtual display could be opened (tools/virtual-display)");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(makeMailAndReportFolders(dir));
        const QString mail = dir.filePath("mail");
        const QString reports = dir.filePath("reports");

        const QProcessEnvironment environment = programEnvironment(display.name(), dir);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        program.start(CORVINEL_PROGRAM, {});
        QVERIFY(program.waitForStarted());
        const auto programId = pid_t(program.processId());
        const auto xdotool = [&](const QStringList& arguments) {
            return runToEnd("/usr/bin/xdotool", arguments, environment);
        };
        QByteArray found;
        QCOMPARE(runToEnd("/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Corvinel"},
                          environment, &found),
                 0);
        const QString window = QString::fromLatin1(found.split('\n').first());
        // The middle of the Extract button; the keys go to the focused window.
        QCOMPARE(xdotool({"mousemove", "--window", window, "91", "164"}), 0);
        QCOMPARE(xdotool({"windowfocus", "--sync", window}), 0);
        QTest::qWait(300);
        bool first = true;
        const auto pressExtract = [&] {
            if (press == "click")
                return xdotool({"click", "1"});
            if (press == "sent click")
                return xdotool({"click", "--window", window, "1"});
            return xdotool(first ? QStringList {"key", "Tab", "Tab", "space"} : QStringList {"key", "space"});
        };
        const auto emptied = [&] {
            return QTest::qWaitFor([&] { return QFileInfo(mail + "/_spam.mbx").size() == 0; }, 10000);
        };

        QCOMPARE(::kill(programId, SIGSTOP), 0);
        QCOMPARE(pressExtract(), 0);
        first = false;
        QTest::qWait(500);
        QCOMPARE(::kill(programId, SIGCONT), 0);
        QVERIFY(emptied());
        QElapsedTimer sinceEmptied;
        sinceEmptied.start();
        const QByteArray report = "Subject: spam\r\n\r\nbody\r\n";
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(mail + "/_spam.toc").size() == 104; }));
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(readBytes(reports + QString("/_spamcop_%1.scx").arg(number)), report);

        const QByteArray later = "From ???@??? Wed Mar 06 08:00:00 2024\r\nSubject: later\r\n";
        const auto waitUntil = [&](int ms) {
            QTest::qWait(std::max(0, ms - int(sinceEmptied.elapsed())));
        };
        waitUntil(stoppedFrom);
        QCOMPARE(::kill(programId, SIGSTOP), 0);
        QVERIFY(writeFile(mail + "/_spam.mbx", later));
        waitUntil(pressAt);
        QCOMPARE(pressExtract(), 0);
        waitUntil(stoppedUntil);
        QCOMPARE(::kill(programId, SIGCONT), 0);
        if (runs) {
            QVERIFY(emptied());
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(reports + "/_spamcop_1.scx")
                                                 && readBytes(reports + "/_spamcop_1.scx") == "Subject: later\r\n"; }));
        } else {
            QTest::qWait(1500);
            for (int number = 1; number <= 3; ++number)
                QCOMPARE(readBytes(reports + QString("/_spamcop_%1.scx").arg(number)), report);
            QCOMPARE(readBytes(mail + "/_spam.mbx"), later);

            QCOMPARE(pressExtract(), 0);
            QVERIFY(emptied());
            QVERIFY(QTest::qWaitFor([&] { return readBytes(reports + "/_spamcop_1.scx") == "Subject: later\r\n"; }));
        }
        QVERIFY(!QFileInfo::exists(reports + "/_spamcop_2.scx"));

        QCOMPARE(::kill(programId, SIGTERM), 0);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(ProgramStartTest)
#include "ProgramStartTest.moc"
