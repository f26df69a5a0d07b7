// The window: its controls and look, start-up, the handlers and the error
// box, driven through real key presses and mouse clicks on the offscreen
// platform. Each test runs in a temporary folder of its own, which is also
// the current directory (where the settings file lives).
#include "HeldFileSystem.h"
#include "TestSupport.h"
#include "VersionFiles.h"
#include "WrittenFiles.h"
#include "app/qt/CorvinelUnit.h"
#include "app/shared/FolderText.h"
#include "app/shared/FormDesign.h"
#include "app/shared/WindowBeat.h"
#include "programfile/ProgramFile.h"
#include "settings/Settings.h"
#include "textfile/IoError.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QCursor>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using corvinel::ControlId;

namespace {

const QString kDesignText = "C:\\Eudora\\";

// A mailbox of three messages and the report files it splits into.
const QByteArray kMailbox = "From ???@??? Mon Mar 04 09:12:44 2024\r\n"
                            "Subject: Cheap watches\r\n"
                            "\r\n"
                            "Buy now.\r\n"
                            "From ???@??? Mon Mar 04 10:01:02 2024\r\n"
                            "Subject: You have won\r\n"
                            "\r\n"
                            "Claim your prize.\r\n"
                            "From ???@??? Tue Mar 05 23:59:59 2024\r\n"
                            "Subject: Re: invoice\r\n";
const QByteArray kReports[] = {
    "Subject: Cheap watches\r\n\r\nBuy now.\r\n",
    "Subject: You have won\r\n\r\nClaim your prize.\r\n",
    "Subject: Re: invoice\r\n",
};

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read " + path.toUtf8() + ">");
}

// The first read hands over only `bytes` bytes; every later read fails as
// refused access.
class ReadFailsAfter : public corvinel::test::ForwardingFileSystem {
public:
    explicit ReadFailsAfter(std::size_t bytes) : m_bytes(bytes) {}
    int read(Handle handle, char* buffer, std::size_t capacity, std::size_t& count) override
    {
        if (m_reads++ > 0)
            return corvinel::io_code::kAccessDenied;
        return m_inner.read(handle, buffer, std::min(capacity, m_bytes), count);
    }

private:
    std::size_t m_bytes;
    int m_reads = 0;
};

// Calls `onOpen` with each file name and mode before the file is opened.
class OpenWatcher : public corvinel::test::ForwardingFileSystem {
public:
    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        if (onOpen)
            onOpen(path, mode);
        return m_inner.open(path, mode, handle);
    }
    std::function<void(const std::string&, OpenMode)> onOpen;
};

// Input as the window system hands it over: posted to the window, and
// delivered when the event loop next turns.
enum class Input { Click, SpaceKey, ReturnKey };

void postInput(QWidget* window, QWidget* control, Input input)
{
    QWindow* handle = window->windowHandle();
    if (input == Input::Click) {
        const QPointF local = handle->mapFromGlobal(control->mapToGlobal(control->rect().center()));
        const QPointF global = control->mapToGlobal(QPointF(control->rect().center()));
        QCoreApplication::postEvent(handle, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(handle, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    } else {
        const int key = input == Input::SpaceKey ? Qt::Key_Space : Qt::Key_Return;
        const QString text = input == Input::SpaceKey ? " " : "\r";
        // Stamped as the window system stamps keys, so that a release and
        // the next press are not taken for a held key's repeat.
        static const QElapsedTimer sinceStart = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            auto* event = new QKeyEvent(type, key, Qt::NoModifier, text);
            event->setTimestamp(quint64(sinceStart.elapsed()) + 1);
            QCoreApplication::postEvent(handle, event);
        }
    }
}

// Called on the run's own thread: the window's thread posts `input` to the
// window as the window system would, and the run waits until the window's
// event loop has handled it, so that it is made while the run goes on.
void makeInputDuringTheRun(QWidget* window, QWidget* control, Input input)
{
    std::promise<void> handled;
    QMetaObject::invokeMethod(
        window,
        [&] {
            postInput(window, control, input);
            QMetaObject::invokeMethod(window, [&handled] { handled.set_value(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    handled.get_future().wait();
}

// A mouse event as the window system hands it to the window: at `at`, a
// point of `control`, stamped `stamp` by the input system. A move is made
// with the left button held.
void sendMouse(QWidget* control, QEvent::Type type, QPoint at, quint64 stamp)
{
    QWindow* const handle = control->window()->windowHandle();
    const QPointF global = control->mapToGlobal(QPointF(at));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, handle->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    event.setTimestamp(stamp);
    QCoreApplication::sendEvent(handle, &event);
}

// Waits until the run's thread is held (`held` is set); the window's event
// loop turns meanwhile.
bool waitUntilHeld(std::promise<void>& held)
{
    std::future<void> heldNow = held.get_future();
    return QTest::qWaitFor([&] { return heldNow.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

// Waits until the run a press started, if any, has ended and its end has
// been handled (its error box closed); the window's event loop turns
// meanwhile.
bool waitForRunEnd(const TForm1& window)
{
    return QTest::qWaitFor([&window] { return !window.running(); }, 20000);
}

// Waits until a click on "Extract e-mail messages" no longer follows the run
// before within the pause: the double-click interval, and at least a second.
// The offscreen platform's stamps are on a clock the window cannot read, so a
// press counts from the window's beat before the last: two beats more. QTest
// stamps its mouse events on a clock of its own, which moves only as it makes
// them; it moves on by the wait as well.
void waitOutDoubleClickInterval()
{
    const int pause = std::max(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 1000)
                      + 3 * int(corvinel::WindowBeat::kInterval.count());
    QTest::qWait(pause);
    QTest::lastMouseTimestamp += pause;
}

// Blocks the window's thread for `stall`, as a busy machine stalls the
// program; `press` is made on another thread `pressAfter` into the stall,
// as the window system or the accessibility bus delivers input meanwhile,
// and is handled once the stall is over.
void stallWhile(std::chrono::milliseconds stall, std::chrono::milliseconds pressAfter,
                const std::function<void()>& press)
{
    std::thread presser([&] {
        std::this_thread::sleep_for(pressAfter);
        press();
    });
    std::this_thread::sleep_for(stall);
    presser.join();
}

// What a shown error box looked like.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool busyCursor = false;
};

// Watches for a modal QMessageBox while the test drives the window, notes
// what it shows, does `whileUp` (from the box's own event loop) and closes
// it with its OK button.
class BoxCatcher : public QObject {
public:
    explicit BoxCatcher(std::function<void()> whileUp = {}) : m_whileUp(std::move(whileUp))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxCatcher::look);
        m_timer.start(10);
    }
    const std::optional<SeenBox>& seen() const { return m_seen; }

private:
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        m_seen = SeenBox {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                          QApplication::overrideCursor() != nullptr};
        m_timer.stop();
        if (m_whileUp)
            m_whileUp();
        box->button(QMessageBox::Ok)->click();
    }

    std::function<void()> m_whileUp;
    QTimer m_timer;
    std::optional<SeenBox> m_seen;
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    // A folder inside the test's folder, with its trailing separator.
    QString folder(const QString& name)
    {
        QDir().mkpath(m_dir->filePath(name));
        return m_dir->filePath(name) + "/";
    }

    void writeSettingsFile(const QByteArray& bytes)
    {
        QVERIFY(corvinel::test::writeBytes("Corvinel.ini", bytes));
    }

    TForm1::ErrorPresenter recordBoxes()
    {
        return [this](QWidget*, const QString& title, const QString& text) { m_boxes.emplace_back(title, text); };
    }

    // A window over `settings`, shown and active, with a program file that
    // has no version information (this test program) unless told otherwise.
    std::unique_ptr<TForm1> openWindow(corvinel::Settings& settings, const QString& programPath = {})
    {
        auto window = std::make_unique<TForm1>(
            settings, (programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath).toStdString(),
            recordBoxes());
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        return window;
    }

    void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // The mailbox of three messages in mail/, and a settings file naming
    // mail/ and reports/.
    std::pair<QString, QString> prepareRun()
    {
        const QString mail = folder("mail");
        const QString reports = folder("reports");
        [&] { QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", kMailbox)); }();
        writeSettingsFile((mail + "\r\n" + reports + "\r\n").toUtf8());
        return {mail, reports};
    }

    // The three messages are in their report files, once each, and nothing
    // else happened: no error box, no settings saved, the window still there.
    void verifyOneRun(TForm1& window, const QString& mail, const QString& reports)
    {
        QVERIFY(m_boxes.empty());
        QCOMPARE(window.label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(readBytes(reports + QString("_spamcop_%1.scx").arg(number)), kReports[number - 1]);
        QVERIFY(!QFile::exists(reports + "_spamcop_4.scx"));
        QCOMPARE(QFileInfo(mail + "_spam.mbx").size(), 0);
        QCOMPARE(QFileInfo(mail + "_spam.toc").size(), 104);
        QVERIFY(window.isVisible());
        QVERIFY(!QFile::exists("Corvinel.ini.new"));
        QCOMPARE(readBytes("Corvinel.ini"), (mail + "\r\n" + reports + "\r\n").toUtf8());
    }

    QString m_startDir;
    int m_doubleClickInterval = 0;
    std::optional<QTemporaryDir> m_dir;
    std::vector<std::pair<QString, QString>> m_boxes;
    // What the taskbar entry was asked to show, in order.
    std::vector<std::pair<corvinel::TaskbarProgress, unsigned>> m_taskbar;
    const QString m_testTitle = QString::fromStdString(corvinel::applicationTitle(corvinel::ownProgramPath()));

private slots:
    void initTestCase()
    {
        m_startDir = QDir::currentPath();
        m_doubleClickInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    }

    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        m_boxes.clear();
        m_taskbar.clear();
    }

    void cleanup()
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_doubleClickInterval);
        QDir::setCurrent(m_startDir);
        m_dir.reset();
    }

    void controls_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("design");
        QTest::addColumn<bool>("sizedToCaption");
        QTest::addColumn<int>("tabOrder");  // -1: never takes the focus

        QTest::newRow("lblNoWarranty1") << "QLabel" << "" << QRect(13, 20, 269, 13) << true << -1;
        QTest::newRow("lblNoWarranty2") << "QLabel" << "" << QRect(13, 35, 274, 13) << true << -1;
        QTest::newRow("lblEudoraSpamMailboxLocation") << "QLabel" << "Eudora Spam Mailbox Location (note trailing \\)"
                                                      << QRect(13, 65, 218, 13) << true << -1;
        QTest::newRow("lblSpamcopReportingFileLocation")
            << "QLabel" << "Spamcop Reporting File Location (note trailing \\)" << QRect(13, 111, 228, 13) << true << -1;
        QTest::newRow("lblAuthor") << "QLabel" << "Author: Ostrevan" << QRect(13, 215, 132, 13) << true << -1;
        QTest::newRow("lblMessageCount") << "QLabel" << "Message count = 0" << QRect(195, 158, 91, 13) << true << -1;
        QTest::newRow("btnExtractEmailMessages") << "QPushButton" << "Extract e-mail messages" << QRect(13, 154, 157, 20)
                                                 << false << 2;
        QTest::newRow("btnExit") << "QPushButton" << "Exit" << QRect(13, 180, 61, 20) << false << 3;
        QTest::newRow("eEudoraSpamMailboxLocation") << "QLineEdit" << kDesignText << QRect(13, 83, 306, 24) << false << 0;
        QTest::newRow("eSpamcopReportingFileLocation") << "QLineEdit" << kDesignText << QRect(13, 127, 306, 24) << false
                                                       << 1;
    }

    void controls()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QRect, design);
        QFETCH(bool, sizedToCaption);
        QFETCH(int, tabOrder);

        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        auto* control = window->findChild<QWidget*>(QTest::currentDataTag());
        QVERIFY(control);
        QCOMPARE(QString(control->metaObject()->className()), kind);
        QCOMPARE(control->property("text").toString(), caption);

        if (sizedToCaption) {
            // Placed at its left and top, as large as its caption needs.
            QCOMPARE(control->pos(), design.topLeft());
            QCOMPARE(control->size(), control->sizeHint());
            QVERIFY(control->width() >= control->fontMetrics().horizontalAdvance(caption));
        } else {
            QCOMPARE(control->geometry(), design);
        }

        if (tabOrder < 0) {
            QCOMPARE(control->focusPolicy(), Qt::NoFocus);
        } else {
            QCOMPARE(QApplication::focusWidget(), window->editBox(ControlId::eEudoraSpamMailboxLocation));
            for (int i = 0; i < tabOrder; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control);
        }
    }

    void controlsAreCreatedInOrder()
    {
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QStringList names;
        for (QObject* child : window->findChild<QWidget*>("clientArea")->children())
            names << child->objectName();
        QCOMPARE(names, QStringList({"lblNoWarranty1", "lblNoWarranty2", "lblEudoraSpamMailboxLocation",
                                     "lblSpamcopReportingFileLocation", "lblAuthor", "lblMessageCount",
                                     "btnExtractEmailMessages", "btnExit", "eEudoraSpamMailboxLocation",
                                     "eSpamcopReportingFileLocation"}));
    }

    void window()
    {
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QCOMPARE(window->objectName(), QString("Form1"));
        QCOMPARE(Form1, window.get());
        QCOMPARE(window->frameGeometry(), QRect(219, 149, 362, 273));
        QCOMPARE(window->windowTitle(), QString("Corvinel"));
        const Qt::WindowFlags flags = window->windowFlags();
        QCOMPARE(window->windowType(), Qt::Window);
        QVERIFY(flags.testFlags(Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint));

        // The background is the button face, where no control covers it.
        const QImage picture = window->grab().toImage();
        QCOMPARE(picture.pixelColor(5, 5), QApplication::palette().color(QPalette::Button));
        QCOMPARE(picture.pixelColor(340, 250), QApplication::palette().color(QPalette::Button));

        const QFontInfo font(window->font());
        if (QFontDatabase::families().contains("MS Sans Serif"))
            QCOMPARE(font.family(), QString("MS Sans Serif"));
        QCOMPARE(font.pixelSize(), 10);
        QCOMPARE(window->label(ControlId::lblAuthor)->font(), window->font());

        // The focus starts in the mailbox edit box, and Tab goes round.
        QCOMPARE(QApplication::focusWidget(), window->editBox(ControlId::eEudoraSpamMailboxLocation));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->editBox(ControlId::eEudoraSpamMailboxLocation));
    }

    void scrollBarsWhenSmallerThanItsContents()
    {
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        auto* scrollArea = window->findChild<QScrollArea*>();
        QVERIFY(scrollArea);
        QVERIFY(!scrollArea->horizontalScrollBar()->isVisible());
        QVERIFY(!scrollArea->verticalScrollBar()->isVisible());

        window->resize(200, 120);
        QTRY_VERIFY(scrollArea->horizontalScrollBar()->isVisible());
        QVERIFY(scrollArea->verticalScrollBar()->isVisible());
        QCOMPARE(window->editBox(ControlId::eEudoraSpamMailboxLocation)->geometry(), QRect(13, 83, 306, 24));

        window->resize(362, 273);
        QTRY_VERIFY(!scrollArea->horizontalScrollBar()->isVisible());
        QVERIFY(!scrollArea->verticalScrollBar()->isVisible());
    }

    void returnAndEscapePressNoButton()
    {
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QSignalSpy extractClicks(window->button(ControlId::btnExtractEmailMessages), &QPushButton::clicked);
        QSignalSpy exitClicks(window->button(ControlId::btnExit), &QPushButton::clicked);
        for (QLineEdit* edit : {window->editBox(ControlId::eEudoraSpamMailboxLocation),
                                window->editBox(ControlId::eSpamcopReportingFileLocation)}) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClick(edit, Qt::Key_Enter);
            QTest::keyClick(edit, Qt::Key_Escape);
        }
        QCOMPARE(extractClicks.count(), 0);
        QCOMPARE(exitClicks.count(), 0);
        QVERIFY(window->isVisible());
        QVERIFY(!QFile::exists("Corvinel.ini"));
        QVERIFY(m_boxes.empty());
    }

    void startUp_data()
    {
        QTest::addColumn<QByteArray>("settingsFile");  // empty: none
        QTest::addColumn<QString>("mailboxText");
        QTest::addColumn<QString>("reportText");
        QTest::newRow("no settings file") << QByteArray() << kDesignText << kDesignText;
        QTest::newRow("settings file") << QByteArray("/home/me/mail/\r\n/home/me/reports/\r\n") << "/home/me/mail/"
                                       << "/home/me/reports/";
    }

    void startUp()
    {
        QFETCH(QByteArray, settingsFile);
        QFETCH(QString, mailboxText);
        QFETCH(QString, reportText);
        if (!settingsFile.isEmpty())
            writeSettingsFile(settingsFile);

        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QCOMPARE(window->editBox(ControlId::eEudoraSpamMailboxLocation)->text(), mailboxText);
        QCOMPARE(window->editBox(ControlId::eSpamcopReportingFileLocation)->text(), reportText);
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 0"));
        QVERIFY(m_boxes.empty());
    }

    // A settings file that cannot be read: the box shows, the title is set
    // all the same, and the edit boxes keep their design text even where a
    // line was read before the failure.
    void startUpWithUnreadableSettingsFile_data()
    {
        QTest::addColumn<bool>("heldByAnotherProgram");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("storedMailboxFolder");
        QTest::newRow("held by another program") << true << "I/O error 32." << kDesignText;
        QTest::newRow("read fails after line 1") << false << "File access denied." << "/from/file/";
    }

    void startUpWithUnreadableSettingsFile()
    {
        QFETCH(bool, heldByAnotherProgram);
        QFETCH(QString, message);
        QFETCH(QString, storedMailboxFolder);
        writeSettingsFile("/from/file/\r\n/reports/\r\n");

        std::optional<corvinel::test::LockHoldingChild> holder;
        if (heldByAnotherProgram) {
            holder.emplace((m_dir->path() + "/Corvinel.ini").toStdString(), true);
            QVERIFY(holder->holding());
        }
        ReadFailsAfter failingRead(std::string("/from/file/\r\n").size());
        corvinel::Settings settings = heldByAnotherProgram ? corvinel::Settings() : corvinel::Settings(failingRead);
        const auto window = openWindow(settings, CORVINEL_PROGRAM);
        QVERIFY(window);

        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].first, QString("Corvinel"));
        QCOMPARE(m_boxes[0].second, message);
        QCOMPARE(window->windowTitle(), QString("Corvinel " CORVINEL_VERSION));
        QCOMPARE(window->editBox(ControlId::eEudoraSpamMailboxLocation)->text(), kDesignText);
        QCOMPARE(window->editBox(ControlId::eSpamcopReportingFileLocation)->text(), kDesignText);
        QCOMPARE(QString::fromStdString(settings.folders().EudoraSpamMailboxLocation), storedMailboxFolder);
    }

    // The focus leaves an edit box for another window (an error box, another
    // program): nothing is stored. It moves on within the window: stored.
    void editTextStoredOnlyWhenTheFocusMovesWithinTheWindow()
    {
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        type(window->editBox(ControlId::eEudoraSpamMailboxLocation), "/typed/");

        QWidget other;
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(QString::fromStdString(settings.folders().EudoraSpamMailboxLocation), kDesignText);

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), window->editBox(ControlId::eEudoraSpamMailboxLocation));
        QCOMPARE(QString::fromStdString(settings.folders().EudoraSpamMailboxLocation), kDesignText);

        QTest::keyClick(window->editBox(ControlId::eEudoraSpamMailboxLocation), Qt::Key_Tab);
        QCOMPARE(QString::fromStdString(settings.folders().EudoraSpamMailboxLocation), QString("/typed/"));
        type(window->editBox(ControlId::eSpamcopReportingFileLocation), "/reports/");
        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QCOMPARE(QString::fromStdString(settings.folders().SpamcopReportingFileLocation), QString("/reports/"));
    }

    // The stored mailbox folder has no mailbox; the typed one has. The click
    // itself moves the focus, so the typed folder is used.
    void typedFolderIsUsedByAnImmediateClick()
    {
        const QString empty = folder("empty");
        const QString mail = folder("mail");
        const QString reports = folder("reports");
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", kMailbox));
        writeSettingsFile((empty + "\r\n" + reports + "\r\n").toUtf8());

        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        type(window->editBox(ControlId::eEudoraSpamMailboxLocation), mail);
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(waitForRunEnd(*window));

        QVERIFY(m_boxes.empty());
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));
        QCOMPARE(readBytes(reports + "_spamcop_1.scx"), kReports[0]);
        QCOMPARE(QFileInfo(mail + "_spam.mbx").size(), 0);
        QVERIFY(!QFile::exists(empty + "_spam.toc"));
    }

    void exitSavesAndTheCloseBoxDoesNot_data()
    {
        QTest::addColumn<bool>("byExitButton");
        QTest::newRow("Exit button") << true;
        QTest::newRow("close box") << false;
    }

    void exitSavesAndTheCloseBoxDoesNot()
    {
        QFETCH(bool, byExitButton);
        const QByteArray before = "/old/mail/\r\n/old/reports/\r\n";
        writeSettingsFile(before);

        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        type(window->editBox(ControlId::eEudoraSpamMailboxLocation), "/new/mail/");
        QTest::keyClick(window->editBox(ControlId::eEudoraSpamMailboxLocation), Qt::Key_Tab);
        type(window->editBox(ControlId::eSpamcopReportingFileLocation), "/new/reports/");
        if (byExitButton)
            QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        else
            QVERIFY(window->close());

        QVERIFY(!window->isVisible());
        QVERIFY(m_boxes.empty());
        QCOMPARE(readBytes("Corvinel.ini"), byExitButton ? QByteArray("/new/mail/\r\n/new/reports/\r\n") : before);
    }

    void failedSaveKeepsTheWindow()
    {
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        // A folder where the settings file should be written.
        QVERIFY(QDir().mkdir("Corvinel.ini"));
        type(window->editBox(ControlId::eEudoraSpamMailboxLocation), "/kept/");
        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);

        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].first, m_testTitle);
        QCOMPARE(m_boxes[0].second, QString("File access denied."));
        QVERIFY(window->isVisible());

        // The window goes on: once the way is free, Exit saves and closes.
        QVERIFY(QDir().rmdir("Corvinel.ini"));
        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(readBytes("Corvinel.ini"), QByteArray("/kept/\r\nC:\\Eudora\\\r\n"));
    }

    // The real error box, for a run on the default folder "C:\Eudora\", which
    // does not exist here. Its title comes from the program file's name.
    void errorBoxOfAFailingExtraction()
    {
        corvinel::Settings settings;
        auto window = std::make_unique<TForm1>(settings, "/opt/corvinel/MY.PROG");
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        BoxCatcher catcher;
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(waitForRunEnd(*window));
        QVERIFY(catcher.seen());
        const SeenBox& box = *catcher.seen();
        QCOMPARE(box.title, QString("My"));
        QCOMPARE(box.text, QString::fromStdString(corvinel::ioErrorMessage(corvinel::io_code::kInvalidFilename)));
        QCOMPARE(box.text, QString("Invalid filename."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!box.busyCursor);

        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 0"));
        QVERIFY(window->isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The window system closes the window (its close box, the window menu,
    // another program) while the real error box of a failed run is up: the
    // box stays until the person presses its OK, then the window closes,
    // without writing the settings file.
    void aCloseWhileTheErrorBoxIsUpWaitsForTheBox()
    {
        corvinel::Settings settings;
        auto window = std::make_unique<TForm1>(settings, "/opt/corvinel/Corvinel");
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        bool stayedUnderTheBox = false;
        BoxCatcher catcher([&window, &stayedUnderTheBox] {
            window->windowHandle()->close();
            window->windowHandle()->close();
            QCoreApplication::processEvents();
            QWidget* const box = QApplication::activeModalWidget();
            stayedUnderTheBox = window->isVisible() && box && box->isVisible();
        });
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QTRY_VERIFY(catcher.seen());
        QVERIFY(stayedUnderTheBox);
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!window->running());
        QVERIFY(!QFile::exists("Corvinel.ini"));
    }

    void title_data()
    {
        using corvinel::test::versionBlock;
        // A crafted program file holding `contents` in the section `section`.
        const auto elfFile = [](const std::string& section, const std::string& contents) {
            return QByteArray::fromStdString(corvinel::test::elfFile(true, section, contents));
        };
        QTest::addColumn<QByteArray>("programFile");  // empty: the built program
        QTest::addColumn<QString>("title");

        QTest::newRow("the built program") << QByteArray() << QString("Corvinel " CORVINEL_VERSION);
        QTest::newRow("with the version block")
            << elfFile(".corvinel.version", versionBlock({{"040904E4", {{"FileVersion", "9.8.7.6"}}}}))
            << "Corvinel 9.8.7.6";
        QTest::newRow("without version information") << elfFile(".comment", "GCC") << "Corvinel";
        QTest::newRow("without the 040904E4 table")
            << elfFile(".corvinel.version", versionBlock({{"040704B0", {{"FileVersion", "9.8.7.6"}}}}))
            << "Corvinel";
        QTest::newRow("without FileVersion")
            << elfFile(".corvinel.version",
                       versionBlock({{"040904E4", {{"ProductVersion", "9.8"}, {"FileDescription", "x"}}}}))
            << "Corvinel";
        QTest::newRow("with an empty value")
            << elfFile(".corvinel.version", versionBlock({{"040904E4", {{"FileVersion", ""}}}})) << "Corvinel ";
    }

    void title()
    {
        QFETCH(QByteArray, programFile);
        QFETCH(QString, title);
        QString programPath = CORVINEL_PROGRAM;
        if (!programFile.isEmpty()) {
            programPath = m_dir->filePath("Corvinel");
            QVERIFY(corvinel::test::writeBytes(programPath, programFile));
        }
        corvinel::Settings settings;
        TForm1 window(settings, programPath.toStdString(), recordBoxes());
        QCOMPARE(window.windowTitle(), title);
        QVERIFY(m_boxes.empty());
    }

    // A whole run as a person would make it: start with the settings file,
    // extract, leave through Exit.
    void wholeExtraction()
    {
        const QString mail = folder("mail");
        const QString reports = folder("reports");
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", kMailbox));
        for (int number = 1; number <= 4; ++number)
            QVERIFY(corvinel::test::writeBytes(reports + QString("_spamcop_%1.scx").arg(number), "earlier run\r\n"));
        const QByteArray settingsFile = (mail + "\r\n" + reports + "\r\n").toUtf8();
        writeSettingsFile(settingsFile);

        corvinel::Settings settings;
        const auto window = openWindow(settings, CORVINEL_PROGRAM);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QString("Corvinel " CORVINEL_VERSION));
        QCOMPARE(window->editBox(ControlId::eEudoraSpamMailboxLocation)->text(), mail);
        QCOMPARE(window->editBox(ControlId::eSpamcopReportingFileLocation)->text(), reports);

        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(waitForRunEnd(*window));
        QVERIFY(m_boxes.empty());
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));
        QLabel* const count = window->label(ControlId::lblMessageCount);
        QCOMPARE(count->size(), count->sizeHint());
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(readBytes(reports + QString("_spamcop_%1.scx").arg(number)), kReports[number - 1]);
        QVERIFY(!QFile::exists(reports + "_spamcop_4.scx"));
        QCOMPARE(QFileInfo(mail + "_spam.mbx").size(), 0);
        QCOMPARE(QFileInfo(mail + "_spam.toc").size(), 104);

        // A second run, clicked deliberately later, finds the mailbox empty.
        waitOutDoubleClickInterval();
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(waitForRunEnd(*window));
        QVERIFY(m_boxes.empty());
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 0"));

        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QVERIFY(m_boxes.empty());
        QVERIFY(!window->isVisible());
        QCOMPARE(readBytes("Corvinel.ini"), settingsFile);
    }

    // Clicks and keys that would start a second run at once, which would
    // sweep the three report files and find the mailbox empty: the second
    // click of a double-click, and input made while the run goes on, which
    // reaches greyed-out controls. Each must leave the run's reports in
    // place. Input during the run is tried with no double-click interval at
    // all, so that only the greyed-out controls can save the reports.
    void secondRunsAreNotStarted_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<QString>("queuedOn");  // the control that gets input during the run
        QTest::addColumn<int>("queued");        // an Input
        QTest::newRow("double-click") << true << QString() << -1;
        QTest::newRow("click during the run") << false << "btnExtractEmailMessages" << int(Input::Click);
        QTest::newRow("Space during the run") << false << "btnExtractEmailMessages" << int(Input::SpaceKey);
        QTest::newRow("Return during the run") << false << "btnExtractEmailMessages" << int(Input::ReturnKey);
        QTest::newRow("click on Exit during the run") << false << "btnExit" << int(Input::Click);
    }

    void secondRunsAreNotStarted()
    {
        QFETCH(bool, doubleClick);
        QFETCH(QString, queuedOn);
        QFETCH(int, queued);
        const auto [mail, reports] = prepareRun();
        const QByteArray settingsFile = readBytes("Corvinel.ini");
        // However slow the machine, the second click of the double-click
        // comes within the interval; queued input has none to fall back on.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(doubleClick ? 60000 : 0);

        OpenWatcher fileSystem;
        corvinel::Settings settings;
        auto window = std::make_unique<TForm1>(settings, QCoreApplication::applicationFilePath().toStdString(),
                                               recordBoxes(), fileSystem);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QPushButton* const extract = window->button(ControlId::btnExtractEmailMessages);

        // Counts the runs by their opens of the mailbox (on the run's own
        // thread), and makes the input while the first report file is written.
        QWidget* const target = queuedOn.isEmpty() ? nullptr : window->findChild<QWidget*>(queuedOn);
        QCOMPARE(target == nullptr, queuedOn.isEmpty());
        int runs = 0;
        bool posted = false;
        fileSystem.onOpen = [&](const std::string& path, corvinel::FileSystem::OpenMode mode) {
            if (path == mail.toStdString() + "_spam.mbx" && mode == corvinel::FileSystem::OpenMode::ReadShared)
                ++runs;
            if (target && !posted && path == reports.toStdString() + "_spamcop_1.scx") {
                posted = true;
                makeInputDuringTheRun(window.get(), target, Input(queued));
            }
        };

        const QPoint at = window->windowHandle()->mapFromGlobal(extract->mapToGlobal(extract->rect().center()));
        if (doubleClick)
            QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(waitForRunEnd(*window));

        QCOMPARE(posted, !queuedOn.isEmpty());
        QCOMPARE(runs, 1);
        QCOMPARE(readBytes("Corvinel.ini"), settingsFile);
        verifyOneRun(*window, mail, reports);
    }

    // A window over an OpenWatcher that holds the run's thread when it
    // opens `heldAt`, until `release` is set; `held` is set when it is held.
    std::unique_ptr<TForm1> openHeldWindow(corvinel::Settings& settings, OpenWatcher& fileSystem, const QString& heldAt,
                                           std::promise<void>& held, std::shared_future<void> release)
    {
        fileSystem.onOpen = [heldAt = heldAt.toStdString(), &held, release, once = std::make_shared<bool>(true)](
                                const std::string& path, corvinel::FileSystem::OpenMode) {
            if (path == heldAt && *once) {
                *once = false;
                held.set_value();
                release.wait();
            }
        };
        return openWindowOn(settings, fileSystem);
    }

    // A window over `fileSystem` whose taskbar entry's progress the test
    // notes, shown and active.
    std::unique_ptr<TForm1> openWindowOn(corvinel::Settings& settings, corvinel::FileSystem& fileSystem)
    {
        auto window = std::make_unique<TForm1>(settings, QCoreApplication::applicationFilePath().toStdString(),
                                               recordBoxes(), fileSystem);
        window->setTaskbarPresenter([this](corvinel::TaskbarProgress state, unsigned thousandths) {
            m_taskbar.emplace_back(state, thousandths);
        });
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        return window;
    }

    // The run is held while it opens its second report file, as on a slow
    // disk: the window goes on handling its events all the while, with its
    // edit boxes and buttons greyed out, the busy pointer, the count of the
    // reports written so far and the progress on the taskbar entry; a click
    // on Exit does nothing. When the run ends everything comes back, the
    // focus on the button that was pressed.
    void aLongRunGoesOnBesideTheWindow()
    {
        const auto [mail, reports] = prepareRun();
        const QByteArray settingsFile = readBytes("Corvinel.ini");
        OpenWatcher fileSystem;
        corvinel::Settings settings;
        std::promise<void> held;
        std::promise<void> release;
        const auto window =
            openHeldWindow(settings, fileSystem, reports + "_spamcop_2.scx", held, release.get_future().share());
        QVERIFY(window);
        QPushButton* const extract = window->button(ControlId::btnExtractEmailMessages);
        extract->setFocus();
        QTest::keyClick(extract, Qt::Key_Space);
        QVERIFY(waitUntilHeld(held));

        QTRY_COMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 1"));
        for (const ControlId id : corvinel::tabOrder())
            QVERIFY(!window->control(id)->isEnabled());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(!m_taskbar.empty());
        QCOMPARE(m_taskbar.back().first, corvinel::TaskbarProgress::Normal);
        QVERIFY(m_taskbar.back().second > 0 && m_taskbar.back().second < 1000);
        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QVERIFY(window->isVisible());

        release.set_value();
        QVERIFY(waitForRunEnd(*window));
        for (const ControlId id : corvinel::tabOrder())
            QVERIFY(window->control(id)->isEnabled());
        QCOMPARE(QApplication::focusWidget(), extract);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(m_taskbar.back().first, corvinel::TaskbarProgress::None);
        QCOMPARE(readBytes("Corvinel.ini"), settingsFile);
        verifyOneRun(*window, mail, reports);
    }

    // The window is closed (its close box, through the window system) while
    // the run is held: the run stops at its next message, the report files
    // it wrote are removed, the mailbox and its table of contents keep every
    // byte, no error box shows, and the window closes once the run has
    // stopped, without writing the settings file.
    void aCloseDuringARunStopsItAndLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("heldAt");  // in the mailbox folder, else in the report folder
        QTest::newRow("before the first report") << "mail:_spam.mbx";
        QTest::newRow("at the second report") << "reports:_spamcop_2.scx";
    }

    void aCloseDuringARunStopsItAndLeavesEverythingAsItWas()
    {
        QFETCH(QString, heldAt);
        const auto [mail, reports] = prepareRun();
        const QByteArray toc(104, 'T');
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.toc", toc));
        const QByteArray settingsFile = readBytes("Corvinel.ini");
        OpenWatcher fileSystem;
        corvinel::Settings settings;
        std::promise<void> held;
        std::promise<void> release;
        const QString heldFile = (heldAt.startsWith("mail:") ? mail : reports) + heldAt.section(':', 1);
        const auto window = openHeldWindow(settings, fileSystem, heldFile, held, release.get_future().share());
        QVERIFY(window);
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(waitUntilHeld(held));

        window->windowHandle()->close();
        QVERIFY(window->isVisible());
        release.set_value();
        QTRY_VERIFY(!window->isVisible());

        QVERIFY(!window->running());
        QVERIFY(m_boxes.empty());
        QCOMPARE(readBytes(mail + "_spam.mbx"), kMailbox);
        QCOMPARE(readBytes(mail + "_spam.toc"), toc);
        QCOMPARE(QDir(reports).entryList(QDir::Files), QStringList());
        QCOMPARE(readBytes("Corvinel.ini"), settingsFile);
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 0"));
    }

    // A close once every report is being written or written (the last one
    // being opened, the final flush) lets the run go to its end: the
    // reports stay, the mailbox is emptied, and the window closes after it.
    void aCloseOnceTheLastReportIsWrittenLetsTheRunFinish_data()
    {
        QTest::addColumn<int>("heldAt");
        QTest::newRow("the last report") << int(corvinel::test::HeldFileSystem::Call::Open);
        QTest::newRow("the final flush") << int(corvinel::test::HeldFileSystem::Call::FlushStorage);
    }

    void aCloseOnceTheLastReportIsWrittenLetsTheRunFinish()
    {
        QFETCH(int, heldAt);
        const auto [mail, reports] = prepareRun();
        const QByteArray settingsFile = readBytes("Corvinel.ini");
        corvinel::test::HeldFileSystem fileSystem;
        const auto call = corvinel::test::HeldFileSystem::Call(heldAt);
        fileSystem.holdAt(call, call == corvinel::test::HeldFileSystem::Call::Open
                                    ? (reports + "_spamcop_3.scx").toStdString()
                                    : std::string());
        corvinel::Settings settings;
        const auto window = openWindowOn(settings, fileSystem);
        QVERIFY(window);
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return fileSystem.held(); }));

        window->windowHandle()->close();
        QVERIFY(window->isVisible());
        fileSystem.release();
        QTRY_VERIFY(!window->isVisible());

        QVERIFY(!window->running());
        QCOMPARE(readBytes("Corvinel.ini"), settingsFile);
        QVERIFY(m_boxes.empty());
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(readBytes(reports + QString("_spamcop_%1.scx").arg(number)), kReports[number - 1]);
        QCOMPARE(QFileInfo(mail + "_spam.mbx").size(), 0);
        QCOMPARE(QFileInfo(mail + "_spam.toc").size(), 104);
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));
    }

    // A close during a long split on slow storage: while the stopped run
    // removes its reports, from the last to the first, the window answers,
    // the count goes down with them and the taskbar entry goes back; then
    // the window closes with nothing of the run left.
    void aStoppedRunShowsItsReportsGoing()
    {
        const auto [mail, reports] = prepareRun();
        const QByteArray fourMessages = kMailbox + "From ???@??? Wed Mar 06 08:00:00 2024\r\nSubject: fourth\r\n";
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", fourMessages));
        corvinel::test::HeldFileSystem fileSystem;
        fileSystem.holdAt(corvinel::test::HeldFileSystem::Call::Open, (reports + "_spamcop_3.scx").toStdString());
        corvinel::Settings settings;
        const auto window = openWindowOn(settings, fileSystem);
        QVERIFY(window);
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return fileSystem.held(); }));
        QTRY_COMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 2"));
        QVERIFY(!m_taskbar.empty());
        const unsigned readWhenStopped = m_taskbar.back().second;

        window->windowHandle()->close();
        fileSystem.holdAt(corvinel::test::HeldFileSystem::Call::RemoveFile, (reports + "_spamcop_1.scx").toStdString());
        fileSystem.release();
        QVERIFY(QTest::qWaitFor([&] { return fileSystem.held(); }));
        QTRY_COMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 1"));
        QTRY_VERIFY(m_taskbar.back().second < readWhenStopped);
        QCOMPARE(m_taskbar.back().first, corvinel::TaskbarProgress::Normal);
        QVERIFY(window->isVisible());
        QVERIFY(window->running());

        fileSystem.release();
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(m_boxes.empty());
        QCOMPARE(readBytes(mail + "_spam.mbx"), fourMessages);
        QCOMPARE(QDir(reports).entryList(QDir::Files), QStringList());
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 0"));
        QCOMPARE(m_taskbar.back().first, corvinel::TaskbarProgress::None);
    }

    // The same input, made deliberately after the double-click interval,
    // starts the next run as always: it sweeps the reports of the run before
    // and splits the mailbox anew.
    void deliberateInputLaterRunsAgain_data()
    {
        QTest::addColumn<int>("input");
        QTest::newRow("click") << int(Input::Click);
        QTest::newRow("Space") << int(Input::SpaceKey);
        QTest::newRow("Return") << int(Input::ReturnKey);
    }

    void deliberateInputLaterRunsAgain()
    {
        QFETCH(int, input);
        const auto [mail, reports] = prepareRun();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(100);
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(waitForRunEnd(*window));
        verifyOneRun(*window, mail, reports);

        const QByteArray nextMailbox = "From ???@??? Wed Mar 06 08:00:00 2024\r\nSubject: Later\r\n";
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", nextMailbox));
        waitOutDoubleClickInterval();
        QCOMPARE(QApplication::focusWidget(), window->button(ControlId::btnExtractEmailMessages));
        postInput(window.get(), window->button(ControlId::btnExtractEmailMessages), Input(input));
        QCoreApplication::processEvents();
        QVERIFY(waitForRunEnd(*window));

        QVERIFY(m_boxes.empty());
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 1"));
        QCOMPARE(readBytes(reports + "_spamcop_1.scx"), QByteArray("Subject: Later\r\n"));
        QVERIFY(!QFile::exists(reports + "_spamcop_2.scx"));
        QCOMPARE(QFileInfo(mail + "_spam.mbx").size(), 0);
    }

    // A folder typed into an edit box, then the window lost the activation
    // (another program came to the front) and a button of the inactive window
    // is clicked: Qt moves the focus there without reporting a focus change,
    // and the typed folder must be used all the same.
    void buttonOfAnInactiveWindowUsesTheTypedFolder_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Extract") << "btnExtractEmailMessages";
        QTest::newRow("Exit") << "btnExit";
    }

    void buttonOfAnInactiveWindowUsesTheTypedFolder()
    {
        QFETCH(QString, button);
        const QString empty = folder("empty");
        const QString mail = folder("mail");
        const QString reports = folder("reports");
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", kMailbox));
        writeSettingsFile((empty + "\r\n" + reports + "\r\n").toUtf8());

        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        type(window->editBox(ControlId::eEudoraSpamMailboxLocation), mail);

        QWidget other;
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!window->isActiveWindow());

        QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY(waitForRunEnd(*window));
        QVERIFY(m_boxes.empty());
        if (button == "btnExit") {
            QVERIFY(!window->isVisible());
            QCOMPARE(readBytes("Corvinel.ini"), (mail + "\r\n" + reports + "\r\n").toUtf8());
        } else {
            QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));
            QCOMPARE(readBytes(reports + "_spamcop_3.scx"), kReports[2]);
            QCOMPARE(QFileInfo(mail + "_spam.mbx").size(), 0);
        }
    }

    // Folders whose names are not valid UTF-8, as a Linux file name may be,
    // loaded from the settings file: the edit boxes show every byte, the run
    // uses the folders that exist, Exit stores them byte for byte, and what
    // the person types is added to the bytes as UTF-8, with nothing else
    // changed.
    void folderBytesGoThroughTheWindowUnchanged()
    {
        const QByteArray base = QFile::encodeName(m_dir->path());
        const QByteArray mail = base + "/mail\xE9\xFF\xC3/";
        const QByteArray reports = base + "/r\xE9ports\x80/";
        // QTemporaryDir removes files by decoded names, which miss these.
        struct RemovedByBytes {
            std::vector<std::string> folders;
            ~RemovedByBytes()
            {
                std::error_code ignored;
                for (const std::string& folder : folders)
                    std::filesystem::remove_all(folder, ignored);
            }
        } removed {{mail.toStdString(), reports.toStdString()}};
        QCOMPARE(::mkdir(mail.constData(), 0700), 0);
        QCOMPARE(::mkdir(reports.constData(), 0700), 0);
        // Files named by their bytes, past any decoding of file names.
        const auto bytesOf = [](const QByteArray& folderName, const char* file) {
            QFile f;
            const int fd = ::open((folderName + file).constData(), O_RDONLY);
            if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                return QByteArray("<cannot read>");
            return f.readAll();
        };
        {
            QFile mailbox;
            const int fd = ::open((mail + "_spam.mbx").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0 && mailbox.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(mailbox.write(kMailbox), kMailbox.size());
        }
        writeSettingsFile(mail + "\r\n" + reports + "\r\n");

        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QCOMPARE(window->editBox(ControlId::eEudoraSpamMailboxLocation)->text(),
                 QString::fromUtf8(base) + QString::fromStdU32String(U"/mail\u00E9\u00FF\u00C3/"));
        QCOMPARE(window->editBox(ControlId::eSpamcopReportingFileLocation)->text(),
                 QString::fromUtf8(base) + QString::fromStdU32String(U"/r\u00E9ports\u0080/"));

        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(waitForRunEnd(*window));
        QVERIFY(m_boxes.empty());
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));
        QCOMPARE(bytesOf(reports, "_spamcop_1.scx"), kReports[0]);
        QCOMPARE(bytesOf(mail, "_spam.mbx"), QByteArray());

        QLineEdit* const mailbox = window->editBox(ControlId::eEudoraSpamMailboxLocation);
        mailbox->setFocus();
        QTest::keyClick(mailbox, Qt::Key_End);
        QTest::keyClicks(mailbox, "sous-dossier-");
        QTest::sendKeyEvent(QTest::Click, mailbox, Qt::Key_Eacute, QString(QChar(0xE9)), Qt::NoModifier);
        QTest::keyClick(mailbox, '/');
        // Through the report edit box, untouched, to Exit: both are stored.
        QTest::keyClick(mailbox, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->editBox(ControlId::eSpamcopReportingFileLocation));
        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(readBytes("Corvinel.ini"), mail + "sous-dossier-\xC3\xA9/\r\n" + reports + "\r\n");
    }

    // An edit box takes no more than the 255 bytes a folder value holds, so
    // that what it shows is what is stored and used. The bytes are those
    // stored, one for each byte kept from the settings file, whatever its
    // shown character takes in UTF-8.
    void editBoxHoldsAtMost255Bytes_data()
    {
        QTest::addColumn<QByteArray>("loaded");  // the folder in the settings file
        QTest::addColumn<bool>("pasted");        // else typed key by key
        QTest::addColumn<QString>("input");      // added at the end
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("typed past the limit") << QByteArray() << false << QString(300, 'a') << QByteArray(255, 'a');
        QTest::newRow("pasted past the limit") << QByteArray("/x/") << true << QString(300, 'a')
                                               << QByteArray("/x/") + QByteArray(252, 'a');
        QTest::newRow("no character split") << QByteArray() << true << QString(200, QChar(0xE9))
                                            << QString(127, QChar(0xE9)).toUtf8();
        QTest::newRow("kept bytes count as one each")
            << QByteArray(250, '\xE9') << false << "abcdefgh" << QByteArray(250, '\xE9') + "abcde";
        QTest::newRow("exactly 255") << QByteArray(250, 'b') << true << "/cde/" << QByteArray(250, 'b') + "/cde/";
    }

    void editBoxHoldsAtMost255Bytes()
    {
        QFETCH(QByteArray, loaded);
        QFETCH(bool, pasted);
        QFETCH(QString, input);
        QFETCH(QByteArray, stored);
        writeSettingsFile(loaded + "\r\n/reports/\r\n");
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QLineEdit* const edit = window->editBox(ControlId::eEudoraSpamMailboxLocation);
        QCOMPARE(QApplication::focusWidget(), edit);
        edit->end(false);
        if (pasted)
            edit->insert(input);
        else
            QTest::keyClicks(edit, input);
        QTest::keyClick(edit, Qt::Key_Tab);

        QCOMPARE(QByteArray::fromStdString(settings.folders().EudoraSpamMailboxLocation), stored);
        QCOMPARE(edit->text(), QString::fromStdU32String(corvinel::showFolderBytes(stored.toStdString())));
    }

    // A window over `settings` whose double-click test reads `now`, shown
    // and active, its Extract action working on `fileSystem`.
    std::unique_ptr<TForm1> openTimedWindow(corvinel::Settings& settings, corvinel::FileSystem& fileSystem,
                                            const corvinel::FormLogic::Clock::time_point& now)
    {
        auto window = std::make_unique<TForm1>(settings, QCoreApplication::applicationFilePath().toStdString(),
                                               recordBoxes(), fileSystem, nullptr, [&now] { return now; });
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        return window;
    }

    // After a run that emptied the mailbox, presses that follow it, or each
    // other, within the pause do nothing: a second run would sweep the
    // reports and take the message that came in meanwhile. Three clicks 300
    // ms apart: the second comes within the double-click interval of the
    // first, the third within it of the second though later than it after
    // the run. A press 100 ms after the run held down for 1.2 s: by its
    // release it is later than the pause after the run, but it went down
    // within it, and a press counts from there. A press 250 ms after the run
    // whose pointer leaves the button and comes back 1.3 s after the run,
    // released at 1.55 s: Qt reports the press again at the return, but it
    // is the one made at 250 ms. A click made 600 ms after the run while the
    // program stalls, handled at 1.5 s. A click after a pause runs. The
    // mouse events carry stamps on a clock of their own, which the window
    // cannot read on the offscreen platform: the presses count from the
    // window's beat, which reads the window's clock, and to which a move of
    // that clock between two beats is a stall. Time that passes while the
    // window is ready passes with its beats.
    void pressesWithinThePauseDoNothing_data()
    {
        QTest::addColumn<QString>("presses");
        QTest::addColumn<int>("doubleClickInterval");
        QTest::newRow("three clicks 300 ms apart") << "clicks" << 500;
        // Qt's own interval where no desktop sets one.
        QTest::newRow("mouse button held for 1.2 s") << "mouse held" << 400;
        QTest::newRow("Space held for 1.2 s") << "Space held" << 400;
        QTest::newRow("held, leaving the button and coming back") << "mouse leaves and comes back" << 400;
        QTest::newRow("click handled after a stall") << "stalled click" << 400;
    }

    void pressesWithinThePauseDoNothing()
    {
        using namespace std::chrono_literals;
        QFETCH(QString, presses);
        QFETCH(int, doubleClickInterval);
        const auto [mail, reports] = prepareRun();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(doubleClickInterval);
        auto now = corvinel::FormLogic::Clock::time_point() + 100s;
        // The input system's clock: milliseconds from an origin of its own.
        const auto stampOf = [](corvinel::FormLogic::Clock::time_point at) {
            return quint64(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count())
                   + 3'600'000;
        };
        corvinel::Settings settings;
        const auto window = openTimedWindow(settings, corvinel::systemFileSystem(), now);
        QVERIFY(window);
        QPushButton* const extract = window->button(ControlId::btnExtractEmailMessages);
        const QPoint centre = extract->rect().center();
        const auto click = [&] {
            sendMouse(extract, QEvent::MouseButtonPress, centre, stampOf(now));
            sendMouse(extract, QEvent::MouseButtonRelease, centre, stampOf(now));
        };
        click();
        QVERIFY(waitForRunEnd(*window));
        verifyOneRun(*window, mail, reports);
        QCOMPARE(QApplication::focusWidget(), extract);

        const QByteArray nextMailbox = "From ???@??? Wed Mar 06 08:00:00 2024\r\nSubject: Later\r\n";
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", nextMailbox));
        if (presses == "clicks") {
            for (int press = 2; press <= 3; ++press) {
                now += 300ms;
                click();
                QVERIFY(waitForRunEnd(*window));
            }
        } else if (presses == "mouse leaves and comes back") {
            QSignalSpy pressed(extract, &QPushButton::pressed);
            now += 250ms;
            sendMouse(extract, QEvent::MouseButtonPress, centre, stampOf(now));
            now += 150ms;
            sendMouse(extract, QEvent::MouseMove, QPoint(-3, centre.y()), stampOf(now));
            QVERIFY(!extract->isDown());
            now += 900ms;
            sendMouse(extract, QEvent::MouseMove, centre, stampOf(now));
            QVERIFY(extract->isDown());
            QCOMPARE(pressed.count(), 2);
            now += 250ms;
            sendMouse(extract, QEvent::MouseButtonRelease, centre, stampOf(now));
        } else if (presses == "stalled click") {
            const quint64 madeAt = stampOf(now + 600ms);
            now += 1500ms;
            sendMouse(extract, QEvent::MouseButtonPress, centre, madeAt);
            sendMouse(extract, QEvent::MouseButtonRelease, centre, madeAt + 90);
        } else {
            const bool mouse = presses == "mouse held";
            now += 100ms;
            if (mouse)
                sendMouse(extract, QEvent::MouseButtonPress, centre, stampOf(now));
            else
                QTest::keyPress(extract, Qt::Key_Space);
            QVERIFY(extract->isDown());
            now += 1200ms;
            if (mouse)
                sendMouse(extract, QEvent::MouseButtonRelease, centre, stampOf(now));
            else
                QTest::keyRelease(extract, Qt::Key_Space);
            QVERIFY(!extract->isDown());
        }
        // A press that wrongly started a run would have swept the reports
        // by the time it ends.
        QVERIFY(waitForRunEnd(*window));
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(readBytes(reports + QString("_spamcop_%1.scx").arg(number)), kReports[number - 1]);
        QCOMPARE(readBytes(mail + "_spam.mbx"), nextMailbox);
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));

        now += 1000ms;
        QTest::qWait(3 * int(corvinel::WindowBeat::kInterval.count()));
        click();
        QVERIFY(waitForRunEnd(*window));
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 1"));
        QCOMPARE(readBytes(reports + "_spamcop_1.scx"), QByteArray("Subject: Later\r\n"));
        QVERIFY(m_boxes.empty());
    }

    // The program stalls (its window's thread blocked, as on a busy machine)
    // from before any input until 700 ms after the first press on "Extract
    // e-mail messages", which runs. 150 ms after that run it stalls again,
    // for 1.2 s, and a second press made 300 ms after the run is handled
    // after the stall: it counts from the window's last beat before the
    // stall and does nothing, however late it is handled. A press after the
    // pause runs. The presses come as the window system or the
    // accessibility bus delivers them while the window's thread is blocked:
    // a click and Space, whose stamps the window cannot read on the
    // offscreen platform, and a screen reader's press action, which has
    // none.
    void aPressMadeDuringAStallCountsFromBeforeIt_data()
    {
        QTest::addColumn<int>("input");  // an Input, or -1 for the accessible press action
        QTest::newRow("click") << int(Input::Click);
        QTest::newRow("Space") << int(Input::SpaceKey);
        QTest::newRow("accessible press action") << -1;
    }

    void aPressMadeDuringAStallCountsFromBeforeIt()
    {
        using namespace std::chrono_literals;
        QFETCH(int, input);
        const auto [mail, reports] = prepareRun();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QPushButton* const extract = window->button(ControlId::btnExtractEmailMessages);
        extract->setFocus();
        QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(extract);
        QVERIFY(accessible && accessible->actionInterface());
        // Made on the other thread: the events are posted to the window, the
        // action is a call its event loop makes.
        const auto press = [&] {
            if (input >= 0) {
                postInput(window.get(), extract, Input(input));
                return;
            }
            QMetaObject::invokeMethod(
                window.get(),
                [accessible] {
                    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                },
                Qt::QueuedConnection);
        };

        // Handled once the stall is over; the press action 100 ms later.
        stallWhile(1000ms, 300ms, press);
        QTRY_COMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));
        QVERIFY(waitForRunEnd(*window));
        verifyOneRun(*window, mail, reports);

        const QByteArray nextMailbox = "From ???@??? Wed Mar 06 08:00:00 2024\r\nSubject: Later\r\n";
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", nextMailbox));
        QTest::qWait(150);
        stallWhile(1200ms, 150ms, press);
        QTest::qWait(300);
        QVERIFY(waitForRunEnd(*window));
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(readBytes(reports + QString("_spamcop_%1.scx").arg(number)), kReports[number - 1]);
        QCOMPARE(readBytes(mail + "_spam.mbx"), nextMailbox);
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));

        waitOutDoubleClickInterval();
        press();
        QTest::qWait(300);
        QVERIFY(waitForRunEnd(*window));
        QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 1"));
        QCOMPARE(readBytes(reports + "_spamcop_1.scx"), QByteArray("Subject: Later\r\n"));
        QVERIFY(m_boxes.empty());
    }

    // A folder dragged from a file manager and dropped on the edit box that
    // does not have the focus: the edit box shows it, and no focus move will
    // leave that edit box. A screen reader or another program setting the
    // text through the accessibility bus: AT-SPI's setTextContents, which Qt
    // turns into the accessible text's value, or its insertText, also into
    // the focused edit box. What the edit box shows must be used by "Extract
    // e-mail messages" and stored by "Exit", as a typed folder is. The stored
    // folder it replaces is empty, the current directory, which holds no
    // mailbox.
    void aFolderDroppedOrSetByAnAssistiveToolIsUsedAndStored_data()
    {
        QTest::addColumn<bool>("ontoMailbox");  // else onto the report edit box
        QTest::addColumn<bool>("extract");      // "Extract e-mail messages" before "Exit"
        QTest::addColumn<QString>("how");       // drop, setTextContents or insertText
        QTest::addColumn<bool>("focused");      // the edit box has the focus, else the other one
        QTest::newRow("dropped onto the mailbox edit box, then Extract and Exit") << true << true << "drop" << false;
        QTest::newRow("dropped onto the report edit box, then Exit") << false << false << "drop" << false;
        QTest::newRow("setTextContents of the mailbox edit box, then Extract and Exit")
            << true << true << "setTextContents" << false;
        QTest::newRow("insertText into the focused mailbox edit box, then Extract and Exit")
            << true << true << "insertText" << true;
    }

    void aFolderDroppedOrSetByAnAssistiveToolIsUsedAndStored()
    {
        QFETCH(bool, ontoMailbox);
        QFETCH(bool, extract);
        QFETCH(QString, how);
        QFETCH(bool, focused);
        const QString mail = folder("mail");
        const QString reports = folder("reports");
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", kMailbox));
        writeSettingsFile(((ontoMailbox ? QString() : mail) + "\r\n" + (ontoMailbox ? reports : QString()) + "\r\n")
                              .toUtf8());
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QLineEdit* const target =
            window->editBox(ontoMailbox ? ControlId::eEudoraSpamMailboxLocation : ControlId::eSpamcopReportingFileLocation);
        QLineEdit* const other =
            window->editBox(ontoMailbox ? ControlId::eSpamcopReportingFileLocation : ControlId::eEudoraSpamMailboxLocation);
        QWidget* const focus = focused ? target : other;
        focus->setFocus();
        QCOMPARE(QApplication::focusWidget(), focus);
        QCOMPARE(target->text(), QString());

        const QString dropped = ontoMailbox ? mail : reports;
        QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(target);
        QVERIFY(accessible);
        if (how == "setTextContents") {
            accessible->setText(QAccessible::Value, dropped);
        } else if (how == "insertText") {
            QVERIFY(accessible->editableTextInterface());
            accessible->editableTextInterface()->insertText(0, dropped);
        } else {
            // What a file manager offers for a folder: its URL and its path.
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(dropped)});
            data.setText(dropped);
            const QPoint at = target->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &drop);
            QVERIFY(drop.isAccepted());
        }
        QCOMPARE(target->text(), dropped);
        QCOMPARE(QApplication::focusWidget(), focus);

        if (extract) {
            QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
            QVERIFY(waitForRunEnd(*window));
            QCOMPARE(window->label(ControlId::lblMessageCount)->text(), QString("Message count = 3"));
            for (int number = 1; number <= 3; ++number)
                QCOMPARE(readBytes(reports + QString("_spamcop_%1.scx").arg(number)), kReports[number - 1]);
            QCOMPARE(QFileInfo(mail + "_spam.mbx").size(), 0);
            QVERIFY(!QFile::exists("_spam.mbx"));
            QVERIFY(!QFile::exists("_spam.toc"));
        }
        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QVERIFY(m_boxes.empty());
        QCOMPARE(readBytes("Corvinel.ini"), (mail + "\r\n" + reports + "\r\n").toUtf8());
    }

    // While the run is held, a screen reader (or a program calling setText)
    // sets the text of a greyed-out edit box. The run goes on with the
    // folders it started with; once it has ended, the edit box shows the new
    // folder and Exit stores it: what the window shows is what is stored.
    void aTextSetDuringARunIsStoredAfterIt_data()
    {
        QTest::addColumn<bool>("accessible");  // else QLineEdit::setText
        QTest::addColumn<QString>("changed");
        QTest::newRow("accessible value of the mailbox edit box") << true << "eEudoraSpamMailboxLocation";
        QTest::newRow("setText of the report edit box") << false << "eSpamcopReportingFileLocation";
    }

    void aTextSetDuringARunIsStoredAfterIt()
    {
        QFETCH(bool, accessible);
        QFETCH(QString, changed);
        const auto [mail, reports] = prepareRun();
        corvinel::test::HeldFileSystem fileSystem;
        fileSystem.holdAt(corvinel::test::HeldFileSystem::Call::Open, (reports + "_spamcop_2.scx").toStdString());
        corvinel::Settings settings;
        const auto window = openWindowOn(settings, fileSystem);
        QVERIFY(window);
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return fileSystem.held(); }));

        auto* const edit = window->findChild<QLineEdit*>(changed);
        QVERIFY(!edit->isEnabled());
        const QString elsewhere = folder("elsewhere");
        if (accessible)
            QAccessible::queryAccessibleInterface(edit)->setText(QAccessible::Value, elsewhere);
        else
            edit->setText(elsewhere);
        QCOMPARE(edit->text(), elsewhere);
        fileSystem.release();
        QVERIFY(waitForRunEnd(*window));
        verifyOneRun(*window, mail, reports);
        QCOMPARE(edit->text(), elsewhere);

        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QVERIFY(m_boxes.empty());
        const bool mailboxChanged = changed == "eEudoraSpamMailboxLocation";
        QCOMPARE(readBytes("Corvinel.ini"),
                 ((mailboxChanged ? elsewhere : mail) + "\r\n" + (mailboxChanged ? reports : elsewhere) + "\r\n").toUtf8());
    }

    // Space or Return held on the focused button for 1.5 s, its repeats every
    // 40 ms after 500 ms, either marked as repeats or (X11 without detectable
    // auto-repeat) as a release and a new press at the same time. There is
    // no double-click interval, and the window's clock moves on by a second
    // for each millisecond of the events' times, so that only the key's own
    // handling can keep a second run from sweeping the reports.
    void aHeldKeyPressesOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("asReleaseAndPress");
        QTest::newRow("Space, marked repeats") << int(Qt::Key_Space) << false;
        QTest::newRow("Space, release and press") << int(Qt::Key_Space) << true;
        QTest::newRow("Return, marked repeats") << int(Qt::Key_Return) << false;
        QTest::newRow("Return, release and press") << int(Qt::Key_Return) << true;
    }

    void aHeldKeyPressesOnce()
    {
        using namespace std::chrono_literals;
        QFETCH(int, key);
        QFETCH(bool, asReleaseAndPress);
        const auto [mail, reports] = prepareRun();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
        auto now = corvinel::FormLogic::Clock::time_point() + 100s;
        OpenWatcher fileSystem;
        int runs = 0;
        fileSystem.onOpen = [&](const std::string& path, corvinel::FileSystem::OpenMode mode) {
            if (path == mail.toStdString() + "_spam.mbx" && mode == corvinel::FileSystem::OpenMode::ReadShared)
                ++runs;
        };
        corvinel::Settings settings;
        const auto window = openTimedWindow(settings, fileSystem, now);
        QVERIFY(window);
        window->button(ControlId::btnExtractEmailMessages)->setFocus();
        QCOMPARE(QApplication::focusWidget(), window->button(ControlId::btnExtractEmailMessages));

        // Handed to the window as the window system hands it, at its time.
        const QString text = key == Qt::Key_Space ? " " : "\r";
        const auto send = [&](QEvent::Type type, quint64 time, bool autoRepeat) {
            now = corvinel::FormLogic::Clock::time_point() + 100s + std::chrono::seconds(time);
            QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
            event.setTimestamp(time);
            QCoreApplication::sendEvent(window->windowHandle(), &event);
        };
        send(QEvent::KeyPress, 1000, false);
        for (quint64 at = 1500; at < 2500; at += 40) {
            if (asReleaseAndPress) {
                send(QEvent::KeyRelease, at, false);
                send(QEvent::KeyPress, at, false);
            } else {
                send(QEvent::KeyRelease, at, true);
                send(QEvent::KeyPress, at, true);
            }
        }
        send(QEvent::KeyRelease, 2500, false);
        QCoreApplication::processEvents();
        QVERIFY(waitForRunEnd(*window));

        QCOMPARE(runs, 1);
        verifyOneRun(*window, mail, reports);
    }

    // A run that stops before it touches the mailbox ("Invalid filename."
    // for a report folder that does not exist) leaves nothing a second run
    // could lose: the person makes the folder and clicks at once, and it runs.
    void aRetryRightAfterTheErrorBoxRuns()
    {
        using namespace std::chrono_literals;
        const QString mail = folder("mail");
        const QString reports = m_dir->filePath("reports") + "/";
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", kMailbox));
        writeSettingsFile((mail + "\r\n" + reports + "\r\n").toUtf8());
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(500);
        auto now = corvinel::FormLogic::Clock::time_point() + 100s;
        corvinel::Settings settings;
        const auto window = openTimedWindow(settings, corvinel::systemFileSystem(), now);
        QVERIFY(window);
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(waitForRunEnd(*window));
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].second, QString("Invalid filename."));
        QCOMPARE(readBytes(mail + "_spam.mbx"), kMailbox);

        m_boxes.clear();
        QVERIFY(QDir().mkpath(reports));
        now += 100ms;
        QTest::mouseClick(window->button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QVERIFY(waitForRunEnd(*window));
        verifyOneRun(*window, mail, reports);
    }

    // A folder pasted or inserted with line breaks keeps what stands before
    // the first of them, so that Exit writes two lines and the next start
    // finds both folders.
    void anEditBoxHoldsNoLineBreak_data()
    {
        QTest::addColumn<bool>("pasted");  // from the clipboard, else inserted
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");
        QTest::newRow("pasted with a line feed at the end") << true << "/home/me/mail/\n" << "/home/me/mail/";
        QTest::newRow("pasted with CR LF and a second line") << true << "/home/me/mail/\r\n/other/" << "/home/me/mail/";
        QTest::newRow("inserted with a carriage return") << false << "/a/\rb/" << "/a/";
        QTest::newRow("inserted line feed first") << false << "\n/a/" << "";
    }

    void anEditBoxHoldsNoLineBreak()
    {
        QFETCH(bool, pasted);
        QFETCH(QString, input);
        QFETCH(QString, kept);
        writeSettingsFile("/old mail/\r\n/reports/\r\n");
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QLineEdit* const edit = window->editBox(ControlId::eEudoraSpamMailboxLocation);
        QCOMPARE(QApplication::focusWidget(), edit);
        edit->selectAll();
        if (pasted) {
            QApplication::clipboard()->setText(input);
            QCOMPARE(QApplication::clipboard()->text(), input);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            edit->insert(input);
        }
        QCOMPARE(edit->text(), kept);
        QTest::keyClick(edit, Qt::Key_Tab);
        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(readBytes("Corvinel.ini"), (kept + "\r\n/reports/\r\n").toUtf8());
    }

    // A text another program or a screen reader sets whole is held to the
    // rules of typed text: what stands before its first line break, at most
    // 255 bytes of it, no character split. The edit box shows what is stored
    // and Exit writes a settings file of two lines. Each text is set by the
    // three ways a text is set in a Qt edit box: the accessible text's value
    // (which Qt checks with the cursor at the start), a replacement of the
    // whole accessible text (what AT-SPI's setTextContents does), and
    // setText. The old folder shares its beginning with each text, and its
    // end with each text that holds a line break.
    void aFolderSetWholeIsHeldToOneLineOf255Bytes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("kept");
        const QString long290 = "/home/me/" + QString(281, 'a');
        const QString wide = "/home/me/" + QString(122, QChar(0xE9));  // 253 bytes
        const struct {
            const char* name;
            QString set;
            QString kept;
        } cases[] = {
            {"CR LF in the middle", "/home/me/m/\r\n/home/other/", "/home/me/m/"},
            {"CR LF at the end", "/home/me/m/\r\n", "/home/me/m/"},
            {"a lone LF", "/home/me/m/\n/home/other/", "/home/me/m/"},
            {"a lone CR", "/home/me/m/\r/home/other/", "/home/me/m/"},
            {"a line break first", "\r\n/home/me/mail/", ""},
            {"290 characters", long290, long290.first(255)},
            {"a two-byte character across the limit", wide + "x" + QChar(0xE9), wide + "x"},
        };
        for (const char* how : {"accessible value", "accessible replaceText", "setText"})
            for (const auto& c : cases)
                QTest::addRow("%s, %s", c.name, how) << QString(how) << c.set << c.kept;
    }

    void aFolderSetWholeIsHeldToOneLineOf255Bytes()
    {
        QFETCH(QString, how);
        QFETCH(QString, set);
        QFETCH(QString, kept);
        writeSettingsFile("/home/me/mail/\r\n/reports/\r\n");
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QLineEdit* const edit = window->editBox(ControlId::eEudoraSpamMailboxLocation);
        window->editBox(ControlId::eSpamcopReportingFileLocation)->setFocus();
        QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(accessible && accessible->editableTextInterface() && accessible->textInterface());
        if (how == "accessible value")
            accessible->setText(QAccessible::Value, set);
        else if (how == "accessible replaceText")
            accessible->editableTextInterface()->replaceText(0, accessible->textInterface()->characterCount(), set);
        else
            edit->setText(set);
        QCOMPARE(edit->text(), kept);
        QCOMPARE(QString::fromStdString(settings.folders().EudoraSpamMailboxLocation), kept);
        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(readBytes("Corvinel.ini"), (kept + "\r\n/reports/\r\n").toUtf8());
    }

    // A folder with a byte that is not UTF-8, shown as its Latin-1 character:
    // whatever edits bring the edit box back to the text it showed, Exit
    // stores the folder's own bytes.
    void editsBackToTheShownTextKeepTheStoredBytes_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::newRow("all deleted, undone") << "A D Z";
        QTest::newRow("undone, redone, undone") << "A D Z Y Z";
        QTest::newRow("last character deleted, undone") << "E B Z";
        QTest::newRow("the character typed anew") << "E B B e /";
    }

    void editsBackToTheShownTextKeepTheStoredBytes()
    {
        QFETCH(QString, edits);
        const QByteArray stored = "/home/me/mail\xE9/";
        writeSettingsFile(stored + "\r\n/reports/\r\n");
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        QLineEdit* const edit = window->editBox(ControlId::eEudoraSpamMailboxLocation);
        const QString shown = edit->text();
        QCOMPARE(shown, QString("/home/me/mail\u00E9/"));
        for (const QString& step : edits.split(' ')) {
            if (step == "A")
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            else if (step == "D")
                QTest::keyClick(edit, Qt::Key_Delete);
            else if (step == "Z")
                QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
            else if (step == "Y")
                QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
            else if (step == "E")
                QTest::keyClick(edit, Qt::Key_End);
            else if (step == "B")
                QTest::keyClick(edit, Qt::Key_Backspace);
            else if (step == "e")
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Eacute, QString(QChar(0xE9)), Qt::NoModifier);
            else
                QTest::keyClicks(edit, step);
        }
        QCOMPARE(edit->text(), shown);
        QTest::keyClick(edit, Qt::Key_Tab);
        QTest::mouseClick(window->button(ControlId::btnExit), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(readBytes("Corvinel.ini"), stored + "\r\n/reports/\r\n");
    }

    // Return or Enter on a focused button presses it, as Space does.
    void returnOrEnterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("Return on Extract") << "btnExtractEmailMessages" << int(Qt::Key_Return);
        QTest::newRow("Enter on Extract") << "btnExtractEmailMessages" << int(Qt::Key_Enter);
        QTest::newRow("Return on Exit") << "btnExit" << int(Qt::Key_Return);
        QTest::newRow("Enter on Exit") << "btnExit" << int(Qt::Key_Enter);
    }

    void returnOrEnterPressesTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        const auto [mail, reports] = prepareRun();
        corvinel::Settings settings;
        const auto window = openWindow(settings);
        QVERIFY(window);
        auto* pressed = window->findChild<QPushButton*>(button);
        pressed->setFocus();
        QCOMPARE(QApplication::focusWidget(), pressed);
        QTest::keyClick(pressed, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(waitForRunEnd(*window));

        QVERIFY(m_boxes.empty());
        if (button == "btnExit") {
            QVERIFY(!window->isVisible());
        } else {
            verifyOneRun(*window, mail, reports);
        }
    }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
