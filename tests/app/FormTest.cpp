// The window's design and its handlers' logic without any window: a view
// that records what it is asked to show, over files held in memory.
#include "FaultInjectingFileSystem.h"
#include "MemoryFileSystem.h"
#include "TestSupport.h"
#include "app/shared/FolderPause.h"
#include "app/shared/FormDesign.h"
#include "app/shared/FormLogic.h"
#include "app/shared/RunThread.h"
#include "extract/ExtractStopped.h"
#include "extract/ReportFiles.h"
#include "settings/Settings.h"
#include "textfile/ForwardingFileSystem.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace corvinel {
namespace {

using namespace std::chrono_literals;

const std::string kMailbox = "From ???@??? Mon Mar 04 09:12:44 2024\r\n"
                             "Subject: Cheap watches\r\n"
                             "From ???@??? Mon Mar 04 10:01:02 2024\r\n"
                             "Subject: You have won\r\n";
const std::string kFourMessages =
    kMailbox + "From ???@??? Tue\r\nSubject: third\r\nFrom ???@??? Wed\r\nSubject: fourth\r\n";

// ---- The design

TEST(FormDesign, EachControlIsFoundUnderItsOwnNameAndTheNamesDiffer)
{
    std::set<std::string_view> names;
    for (const ControlDesign& design : kControlDesigns) {
        EXPECT_EQ(&controlDesign(design.id), &design) << design.name;
        names.insert(design.name);
    }
    EXPECT_EQ(names.size(), kControlDesigns.size());
}

// Facts of the design table, checked when this file is compiled.

// The tab order runs from the mailbox edit box to Exit.
static_assert(tabOrder()[0] == ControlId::eEudoraSpamMailboxLocation
              && tabOrder()[1] == ControlId::eSpamcopReportingFileLocation
              && tabOrder()[2] == ControlId::btnExtractEmailMessages && tabOrder()[3] == ControlId::btnExit);

// Every control but the labels takes the focus.
constexpr bool onlyLabelsStayOutOfTheTabOrder()
{
    for (const ControlDesign& design : kControlDesigns)
        if (design.tabOrder.has_value() == (design.kind == ControlKind::Label))
            return false;
    return true;
}
static_assert(onlyLabelsStayOutOfTheTabOrder());

// The contents reach the edit boxes' right edge and the author label's bottom.
static_assert(contentsExtent().width == 13 + 306 && contentsExtent().height == 215 + 13);

// ---- The handlers

// A window without a toolkit: edit boxes that hold bytes, and a log of what
// the handlers asked for, in order. A run goes on a thread of its own, as in
// a window; the test hands its ticks and what the run posted to the logic,
// as a window's event loop does.
class RecordingView : public FormView {
public:
    std::string caption = "Corvinel";
    std::string mailboxText = "C:\\Eudora\\";
    std::string reportText = "C:\\Eudora\\";
    std::string countCaption = "Message count = 0";
    std::vector<std::string> log;
    // What the taskbar entry showed, in order.
    std::vector<std::pair<TaskbarProgress, unsigned>> taskbar;
    // The taskbar state while the last error box was up.
    std::optional<TaskbarProgress> taskbarUnderErrorBox;
    // What comes while the error box is up, from its own event loop.
    std::function<void()> whileErrorBoxUp;

    void setCaption(const std::string& text) override { caption = text; }
    std::string editText(ControlId editBox) const override
    {
        return editBox == ControlId::eEudoraSpamMailboxLocation ? mailboxText : reportText;
    }
    void setEditText(ControlId editBox, const std::string& folder) override
    {
        (editBox == ControlId::eEudoraSpamMailboxLocation ? mailboxText : reportText) = folder;
    }
    void setMessageCountCaption(const std::string& text) override
    {
        countCaption = text;
        log.push_back("count " + text);
    }
    void showErrorBox(const std::string& title, const std::string& text) override
    {
        log.push_back("error box " + title + ": " + text);
        if (!taskbar.empty())
            taskbarUnderErrorBox = taskbar.back().first;
        if (whileErrorBoxUp)
            whileErrorBoxUp();
    }
    void closeWindow() override { log.push_back("close"); }
    void setBusyCursor(bool busy) override { log.push_back(busy ? "busy" : "not busy"); }
    void setControlsEnabled(bool enabled) override { log.push_back(enabled ? "controls on" : "controls off"); }
    void postToWindow(std::function<void()> call) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(call));
        m_changed.notify_all();
    }
    // The ticks start with a run beside the window.
    void startTicks(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        log.push_back("run beside");
        tickInterval = interval;
        m_tick = std::move(tick);
    }
    void stopTicks() override { m_tick = nullptr; }
    void showTaskbarProgress(TaskbarProgress state, unsigned thousandths) override
    {
        taskbar.emplace_back(state, thousandths);
    }
    std::chrono::milliseconds doubleClickInterval() const override { return 500ms; }

    std::chrono::milliseconds tickInterval {0};

    // A tick of the window's timer while the run goes on.
    void tick() { m_tick(); }
    // While the ticks go on, waits for what the run posts and makes the
    // calls, as the event loop does, until the run's end has been handled.
    void endRun()
    {
        while (m_tick) {
            std::deque<std::function<void()>> calls;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_posted.empty(); });
                calls.swap(m_posted);
            }
            for (const std::function<void()>& call : calls)
                call();
        }
    }

private:
    std::function<void()> m_tick;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_posted;
};

// Refuses every open of one name for writing or reading, as another program
// holding it would, and every write to a file opened under another name, as
// a disk that has filled up.
class RefusingFileSystem : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::string refused;
    std::string writeRefused;
    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        if (path == refused)
            return io_code::kSharingViolation;
        const int code = ForwardingFileSystem::open(path, mode, handle);
        if (code == 0 && path == writeRefused)
            m_writeRefused.insert(handle);
        return code;
    }
    int write(Handle handle, const char* data, std::size_t size) override
    {
        if (m_writeRefused.count(handle) != 0)
            return io_code::kDiskFull;
        return ForwardingFileSystem::write(handle, data, size);
    }

private:
    std::set<Handle> m_writeRefused;
};

// Where a run can be held: a call that waits until the test lets it go.
enum class Hold {
    OpenOfTheMailbox,
    OpenOfTheSecondReport,
    OpenOfTheThirdReport,
    OpenOfTheLastReport,  // of four
    FinalFlush,
    Emptying,
    RemovalOfTheFirstReport,
};

// Holds the run's thread at one call, as a slow disk would, until released;
// once, or again where holdAgainAt() says.
class LatchedFileSystem : public RefusingFileSystem {
public:
    using RefusingFileSystem::RefusingFileSystem;
    std::optional<Hold> holdAt;

    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        if ((path == "mail/_spam.mbx" && mode == OpenMode::ReadShared && holdAt == Hold::OpenOfTheMailbox)
            || (path == "reports/_spamcop_2.scx" && holdAt == Hold::OpenOfTheSecondReport)
            || (path == "reports/_spamcop_3.scx" && holdAt == Hold::OpenOfTheThirdReport)
            || (path == "reports/_spamcop_4.scx" && holdAt == Hold::OpenOfTheLastReport))
            wait();
        return RefusingFileSystem::open(path, mode, handle);
    }
    bool removeFile(const std::string& path) override
    {
        if (path == "reports/_spamcop_1.scx" && holdAt == Hold::RemovalOfTheFirstReport)
            wait();
        return RefusingFileSystem::removeFile(path);
    }
    int flushStorage(const std::string& folder) override
    {
        if (holdAt == Hold::FinalFlush)
            wait();
        return RefusingFileSystem::flushStorage(folder);
    }
    int truncate(Handle handle, std::uint64_t size) override
    {
        if (holdAt == Hold::Emptying)
            wait();
        return RefusingFileSystem::truncate(handle, size);
    }

    // Waits until the run's thread is held.
    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // The run's thread, once let go, is held again at `at`.
    void holdAgainAt(Hold at)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        holdAt = at;
        m_armed = true;
    }

private:
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_armed)
            return;
        m_armed = false;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = true;
    bool m_held = false;
};

class FormLogicTest : public testing::Test {
protected:
    FormLogic::Clock::time_point now = FormLogic::Clock::time_point() + 100s;
    test::MemoryFileSystem memory;
    LatchedFileSystem files {memory};
    Settings settings {files};
    RecordingView view;
    FormLogic logic {view, settings, "/opt/corvinel/Corvinel", files, [this] { return now; }};

    // The folders as stored and shown after the person typed them and left
    // the edit boxes.
    void useFolders(const std::string& mailbox, const std::string& reports)
    {
        settings.folders() = {mailbox, reports};
        view.mailboxText = mailbox;
        view.reportText = reports;
    }

    // A press of "Extract e-mail messages", and the run it starts to its end.
    void pressExtractAndWait()
    {
        logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
        view.endRun();
    }

    // A press of "Extract e-mail messages" on `mailbox` in mail/, with its
    // reports in reports/, the run held at `at` and its count shown so far.
    void pressExtractHeldAt(const std::string& mailbox, Hold at)
    {
        memory.files["mail/_spam.mbx"] = mailbox;
        useFolders("mail/", "reports/");
        files.holdAt = at;
        logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
        files.waitUntilHeld();
        view.tick();
    }
};

TEST_F(FormLogicTest, StartUpShowsTheSettingsFileInTheEditBoxes)
{
    memory.files["Corvinel.ini"] = "mail/\r\nreports/\r\n";
    logic.FormCreate();
    EXPECT_EQ(view.mailboxText, "mail/");
    EXPECT_EQ(view.reportText, "reports/");
    // This program file carries no version information.
    EXPECT_EQ(view.caption, "Corvinel");
    EXPECT_TRUE(view.log.empty());
}

TEST_F(FormLogicTest, StartUpWithAHeldSettingsFileShowsTheErrorBoxAndKeepsTheDesignText)
{
    memory.files["Corvinel.ini"] = "mail/\r\nreports/\r\n";
    files.refused = "Corvinel.ini";
    logic.FormCreate();
    EXPECT_EQ(view.log, std::vector<std::string> {"error box Corvinel: I/O error 32."});
    EXPECT_EQ(view.mailboxText, "C:\\Eudora\\");
    EXPECT_EQ(view.reportText, "C:\\Eudora\\");
}

TEST_F(FormLogicTest, AnEditBoxIsStoredWhenTheFocusMovesToAnotherControl)
{
    logic.FormCreate();
    logic.focusMovedTo(ControlId::eEudoraSpamMailboxLocation);
    view.mailboxText = "typed/";
    // The window lost and regained the activation: the focus comes back to
    // the same edit box, which is no exit.
    logic.focusMovedTo(ControlId::eEudoraSpamMailboxLocation);
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, "C:\\Eudora\\");
    logic.focusMovedTo(ControlId::eSpamcopReportingFileLocation);
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, "typed/");
    view.reportText = "reports/";
    logic.focusMovedTo(ControlId::btnExit);
    EXPECT_EQ(settings.folders().SpamcopReportingFileLocation, "reports/");
}

struct ChangeCase {
    const char* name;
    std::optional<ControlId> focus;  // where the focus is in the window
    ControlId changed;
    bool storedAtOnce;
    friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }
};

class TextChange : public FormLogicTest, public testing::WithParamInterface<ChangeCase> {};

// A folder dropped on an edit box that does not have the focus: no focus
// move will leave that edit box, so its text is stored at once. The text of
// the edit box that has the focus is stored when the focus leaves it.
TEST_P(TextChange, OfAnEditBoxWithoutTheFocusIsStoredAtOnce)
{
    logic.FormCreate();
    if (GetParam().focus)
        logic.focusMovedTo(*GetParam().focus);
    view.setEditText(GetParam().changed, "dropped/");
    logic.editTextChanged(GetParam().changed);
    const StoredFolders& folders = settings.folders();
    const std::string& stored = GetParam().changed == ControlId::eEudoraSpamMailboxLocation
                                    ? folders.EudoraSpamMailboxLocation
                                    : folders.SpamcopReportingFileLocation;
    EXPECT_EQ(stored, GetParam().storedAtOnce ? "dropped/" : "C:\\Eudora\\");
    logic.focusMovedTo(ControlId::btnExit);
    EXPECT_EQ(stored, "dropped/");
}

INSTANTIATE_TEST_SUITE_P(
    FormLogic, TextChange,
    testing::ValuesIn(std::vector<ChangeCase> {
        {"OntoTheReportEditBoxWhileTheMailboxOneHasTheFocus", ControlId::eEudoraSpamMailboxLocation,
         ControlId::eSpamcopReportingFileLocation, true},
        {"OntoTheMailboxEditBoxWhileTheReportOneHasTheFocus", ControlId::eSpamcopReportingFileLocation,
         ControlId::eEudoraSpamMailboxLocation, true},
        {"OntoAnEditBoxWhileAButtonHasTheFocus", ControlId::btnExtractEmailMessages,
         ControlId::eEudoraSpamMailboxLocation, true},
        {"OntoAnEditBoxBeforeAnyControlHadTheFocus", std::nullopt, ControlId::eSpamcopReportingFileLocation, true},
        {"IntoTheEditBoxThatHasTheFocus", ControlId::eEudoraSpamMailboxLocation,
         ControlId::eEudoraSpamMailboxLocation, false},
    }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct SetTextCase {
    const char* name;
    std::string set;  // the text another program sets whole
    std::string held;
    bool focused;     // the edit box has the focus, else the other one
    friend void PrintTo(const SetTextCase& c, std::ostream* out) { *out << c.name; }
};

class TextSetWhole : public FormLogicTest, public testing::WithParamInterface<SetTextCase> {};

// Another program or a screen reader sets the whole text of the mailbox edit
// box, past what typing or a paste can put there: the edit box shows the
// folder value (one line, at most 255 bytes) at once, that folder is stored,
// and Exit writes a settings file of two lines.
TEST_P(TextSetWhole, IsShownAndStoredAsItsFolderValue)
{
    memory.files["Corvinel.ini"] = "C:\\mail\\\r\nC:\\reports\\\r\n";
    logic.FormCreate();
    logic.focusMovedTo(GetParam().focused ? ControlId::eEudoraSpamMailboxLocation
                                          : ControlId::eSpamcopReportingFileLocation);
    view.setEditText(ControlId::eEudoraSpamMailboxLocation, GetParam().set);
    logic.editTextChanged(ControlId::eEudoraSpamMailboxLocation);
    EXPECT_EQ(view.mailboxText, GetParam().held);
    logic.buttonPressed(ControlId::btnExit, now);
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, GetParam().held);
    EXPECT_EQ(memory.files["Corvinel.ini"], GetParam().held + "\r\nC:\\reports\\\r\n");
    EXPECT_EQ(view.log, std::vector<std::string> {"close"});
}

INSTANTIATE_TEST_SUITE_P(
    FormLogic, TextSetWhole,
    testing::ValuesIn(std::vector<SetTextCase> {
        {"CrLfInTheMiddle", "C:\\m\\\r\nC:\\other\\", "C:\\m\\", false},
        {"CrLfInTheMiddleOfTheFocusedEditBox", "C:\\m\\\r\nC:\\other\\", "C:\\m\\", true},
        {"CrLfAtTheEnd", "C:\\m\\\r\n", "C:\\m\\", false},
        {"LoneLf", "C:\\m\\\nC:\\other\\", "C:\\m\\", false},
        {"LoneCr", "C:\\m\\\rC:\\other\\", "C:\\m\\", true},
        {"LineBreakFirst", "\r\nC:\\other\\", "", false},
        {"Of290Characters", "C:\\" + std::string(286, 'm') + "\\", "C:\\" + std::string(252, 'm'), false},
        {"Of290CharactersInTheFocusedEditBox", "C:\\" + std::string(286, 'm') + "\\", "C:\\" + std::string(252, 'm'),
         true},
        {"Of255Characters", "C:\\" + std::string(251, 'm') + "\\", "C:\\" + std::string(251, 'm') + "\\", false},
    }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(FormLogicTest, ExtractStoresTheTypedFolderFirstAndRunsBesideTheWindowWithItsControlsGreyedOut)
{
    memory.files["mail/_spam.mbx"] = kMailbox;
    logic.FormCreate();
    logic.focusMovedTo(ControlId::eEudoraSpamMailboxLocation);
    view.mailboxText = "mail/";
    view.reportText = "reports/";
    logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
    EXPECT_EQ(view.log, (std::vector<std::string> {"busy", "controls off", "run beside"}));
    EXPECT_TRUE(logic.running());
    view.endRun();

    EXPECT_EQ(view.log, (std::vector<std::string> {"busy", "controls off", "run beside", "count Message count = 2",
                                                   "not busy", "controls on"}));
    EXPECT_EQ(memory.files["reports/_spamcop_1.scx"], "Subject: Cheap watches\r\n");
    EXPECT_EQ(memory.files["reports/_spamcop_2.scx"], "Subject: You have won\r\n");
    EXPECT_EQ(memory.files["mail/_spam.mbx"], "");
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, "mail/");
    EXPECT_EQ(settings.folders().SpamcopReportingFileLocation, "reports/");
    EXPECT_FALSE(logic.running());
    ASSERT_FALSE(view.taskbar.empty());
    EXPECT_EQ(view.taskbar.back().first, TaskbarProgress::None);
}

TEST_F(FormLogicTest, AFailingExtractionShowsTheErrorBoxWithTheOrdinaryCursorAndTheTaskbarInError)
{
    memory.files["mail/_spam.mbx"] = kMailbox;
    files.refused = "reports/_spamcop_1.scx";
    useFolders("mail/", "reports/");
    pressExtractAndWait();
    EXPECT_EQ(view.log, (std::vector<std::string> {"busy", "controls off", "run beside", "not busy", "controls on",
                                                   "error box Corvinel: I/O error 32."}));
    EXPECT_EQ(view.taskbarUnderErrorBox, TaskbarProgress::Error);
    EXPECT_EQ(view.taskbar.back().first, TaskbarProgress::None);
    EXPECT_EQ(memory.files["mail/_spam.mbx"], kMailbox);
}

struct SecondPressCase {
    const char* name;
    std::string refusedInFirstRun;  // a file the first run cannot open
    FormLogic::Clock::duration afterRun;
    bool runsAgain;
    std::string countCaption;  // after the second press
    std::string writeRefusedInFirstRun = {};  // a file the first run cannot write
    friend void PrintTo(const SecondPressCase& c, std::ostream* out) { *out << c.name; }
};

class SecondPress : public FormLogicTest, public testing::WithParamInterface<SecondPressCase> {};

// A second run would sweep the first run's reports and find the mailbox
// empty; the mailbox is filled again in between so that a second run shows.
// After a run that failed before emptying the mailbox there is nothing to
// lose: the retry runs at once.
TEST_P(SecondPress, RunsAgainAtOnceOnlyWhenTheFirstRunLeftTheMailboxAsItWas)
{
    memory.files["mail/_spam.mbx"] = kMailbox;
    useFolders("mail/", "reports/");
    files.refused = GetParam().refusedInFirstRun;
    files.writeRefused = GetParam().writeRefusedInFirstRun;
    pressExtractAndWait();
    files.refused.clear();
    files.writeRefused.clear();
    if (memory.files["mail/_spam.mbx"].empty())
        memory.files["mail/_spam.mbx"] = "From ???@??? Tue\r\nSubject: third\r\n";
    now += GetParam().afterRun;
    // What a view's beat asks: whether a press now would be held back.
    EXPECT_EQ(logic.holdsPressAt(now), !GetParam().runsAgain);
    pressExtractAndWait();
    EXPECT_EQ(memory.files["mail/_spam.mbx"].empty(), GetParam().runsAgain);
    EXPECT_EQ(view.countCaption, GetParam().countCaption);
}

INSTANTIATE_TEST_SUITE_P(FormLogic, SecondPress,
                         testing::ValuesIn(std::vector<SecondPressCase> {
                             {"SecondClickOfADoubleClick", "", 200ms, false, "Message count = 2"},
                             {"DeliberateClickLater", "", 2s, true, "Message count = 1"},
                             {"RetryAtOnceAfterARunThatEmptiedNothing", "reports/_spamcop_2.scx", 0ms, true,
                              "Message count = 2"},
                             {"RetryAtOnceAfterARunThatFailedOnceTheMailboxWasEmpty", "", 0ms, false,
                              "Message count = 2", "mail/_spam.toc"},
                             {"RetryLaterAfterARunThatFailedOnceTheMailboxWasEmpty", "", 2s, true,
                              "Message count = 1", "mail/_spam.toc"},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The run is held while it writes its second report: the window's thread
// goes on, shows the count so far, and presses nothing.
TEST_F(FormLogicTest, WhileARunGoesOnTheCountRisesAndAPressDoesNothing)
{
    memory.files["mail/_spam.mbx"] = kMailbox;
    useFolders("mail/", "reports/");
    files.holdAt = Hold::OpenOfTheSecondReport;
    logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
    files.waitUntilHeld();

    // However long the run takes.
    now += 1h;
    logic.buttonPressed(ControlId::btnExit, now);
    logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
    view.tick();
    view.tick();
    EXPECT_EQ(view.log, (std::vector<std::string> {"busy", "controls off", "run beside", "count Message count = 1"}));
    ASSERT_FALSE(view.taskbar.empty());
    EXPECT_EQ(view.taskbar.back().first, TaskbarProgress::Normal);
    // The mailbox was read through the second message's separator line.
    EXPECT_EQ(view.taskbar.back().second, kMailbox.find("Subject: You") * 1000 / kMailbox.size());
    EXPECT_TRUE(logic.running());
    EXPECT_TRUE(logic.holdsPressAt(now + 1h));

    files.release();
    view.endRun();
    EXPECT_EQ(view.countCaption, "Message count = 2");
    EXPECT_EQ(view.log.back(), "controls on");
    EXPECT_FALSE(memory.files.count("Corvinel.ini"));
    EXPECT_EQ(memory.files["reports/_spamcop_2.scx"], "Subject: You have won\r\n");
}

class TextChangedDuringARun : public FormLogicTest, public testing::WithParamInterface<ControlId> {};

// A program or a screen reader sets the text of a greyed-out edit box while
// the run goes on: the run works on the folders it started with, and once it
// has ended the edit boxes show what is stored, the change made during it
// included, and Exit stores that.
TEST_P(TextChangedDuringARun, IsStoredOverTheRunsOwnFolders)
{
    const ControlId changed = GetParam();
    memory.files["mail/_spam.mbx"] = kMailbox;
    useFolders("mail/", "reports/");
    files.holdAt = Hold::OpenOfTheSecondReport;
    logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
    files.waitUntilHeld();

    view.setEditText(changed, "elsewhere/");
    logic.editTextChanged(changed);
    files.release();
    view.endRun();

    EXPECT_EQ(memory.files["reports/_spamcop_2.scx"], "Subject: You have won\r\n");
    EXPECT_EQ(memory.files["mail/_spam.mbx"], "");
    EXPECT_EQ(view.editText(changed), "elsewhere/");
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, view.mailboxText);
    EXPECT_EQ(settings.folders().SpamcopReportingFileLocation, view.reportText);
    logic.buttonPressed(ControlId::btnExit, now);
    EXPECT_EQ(memory.files["Corvinel.ini"], view.mailboxText + "\r\n" + view.reportText + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(FormLogic, TextChangedDuringARun,
                         testing::Values(ControlId::eEudoraSpamMailboxLocation, ControlId::eSpamcopReportingFileLocation),
                         [](const auto& testInfo) { return std::string(controlDesign(testInfo.param).name); });

struct CloseCase {
    const char* name;
    Hold holdAt;
    bool runFinishes;  // else it stops and leaves everything as it was
    friend void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }
};

class CloseDuringARun : public FormLogicTest, public testing::WithParamInterface<CloseCase> {};

// The person closes the window while the run is held at one of its phases,
// in a mailbox of four messages. Before the last report is being written the
// run stops: the report files it wrote are removed, the mailbox and its table
// of contents are as they were, the count and the settings file unchanged,
// and the window closes without an error box. From the last report on (its
// writing, the flush, the emptying) the run is whole and goes to its end
// first.
TEST_P(CloseDuringARun, StopsBeforeTheLastReportOrFinishesTheRun)
{
    const std::string toc(104, 'T');
    memory.files["mail/_spam.toc"] = toc;
    pressExtractHeldAt(kFourMessages, GetParam().holdAt);

    EXPECT_FALSE(logic.closeRequested());
    EXPECT_FALSE(logic.closeRequested());
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "close"), 0);
    files.release();
    view.endRun();

    EXPECT_EQ(view.log.back(), "close");
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "close"), 1);
    EXPECT_FALSE(memory.files.count("Corvinel.ini"));
    EXPECT_FALSE(logic.running());
    for (const std::string& line : view.log)
        EXPECT_EQ(line.find("error box"), std::string::npos) << line;
    if (GetParam().runFinishes) {
        EXPECT_EQ(memory.files["reports/_spamcop_1.scx"], "Subject: Cheap watches\r\n");
        EXPECT_EQ(memory.files["reports/_spamcop_2.scx"], "Subject: You have won\r\n");
        EXPECT_EQ(memory.files["reports/_spamcop_4.scx"], "Subject: fourth\r\n");
        EXPECT_EQ(memory.files["mail/_spam.mbx"], "");
        EXPECT_EQ(memory.files["mail/_spam.toc"].size(), 104u);
        EXPECT_NE(memory.files["mail/_spam.toc"], toc);
        EXPECT_EQ(view.countCaption, "Message count = 4");
    } else {
        EXPECT_EQ(memory.files["mail/_spam.mbx"], kFourMessages);
        EXPECT_EQ(memory.files["mail/_spam.toc"], toc);
        for (const char* report : {"reports/_spamcop_1.scx", "reports/_spamcop_2.scx", "reports/_spamcop_3.scx"})
            EXPECT_FALSE(memory.files.count(report)) << report;
        EXPECT_EQ(view.countCaption, "Message count = 0");
    }
}

INSTANTIATE_TEST_SUITE_P(FormLogic, CloseDuringARun,
                         testing::ValuesIn(std::vector<CloseCase> {
                             {"BeforeTheFirstReport", Hold::OpenOfTheMailbox, false},
                             {"DuringTheSplit", Hold::OpenOfTheSecondReport, false},
                             {"WhileTheLastReportIsWritten", Hold::OpenOfTheLastReport, true},
                             {"DuringTheFlush", Hold::FinalFlush, true},
                             {"DuringTheEmptying", Hold::Emptying, true},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A close during a long split on slow storage: the stopped run removes its
// reports, from the last to the first, on its own thread. Meanwhile the
// window's thread goes on: the count goes down with them, the taskbar entry
// goes back, and another close changes nothing.
TEST_F(FormLogicTest, WhileAStoppedRunRemovesItsReportsTheCountAndTheTaskbarGoBack)
{
    pressExtractHeldAt(kFourMessages, Hold::OpenOfTheThirdReport);
    EXPECT_EQ(view.countCaption, "Message count = 2");
    ASSERT_FALSE(view.taskbar.empty());
    const unsigned readWhenStopped = view.taskbar.back().second;
    EXPECT_GT(readWhenStopped, 0u);

    EXPECT_FALSE(logic.closeRequested());
    files.holdAgainAt(Hold::RemovalOfTheFirstReport);
    files.release();
    files.waitUntilHeld();
    view.tick();
    EXPECT_EQ(view.countCaption, "Message count = 1");
    EXPECT_EQ(view.taskbar.back().first, TaskbarProgress::Normal);
    EXPECT_LT(view.taskbar.back().second, readWhenStopped);
    EXPECT_FALSE(memory.files.count("reports/_spamcop_3.scx"));
    EXPECT_FALSE(memory.files.count("reports/_spamcop_2.scx"));
    EXPECT_TRUE(memory.files.count("reports/_spamcop_1.scx"));
    EXPECT_TRUE(logic.running());
    EXPECT_FALSE(logic.closeRequested());
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "close"), 0);

    files.release();
    view.endRun();
    EXPECT_EQ(view.log.back(), "close");
    EXPECT_EQ(view.countCaption, "Message count = 0");
    EXPECT_FALSE(memory.files.count("reports/_spamcop_1.scx"));
    EXPECT_EQ(memory.files["mail/_spam.mbx"], kFourMessages);
    EXPECT_EQ(view.taskbar.back().first, TaskbarProgress::None);
}

struct ThrownCase {
    const char* name;
    std::exception_ptr thrown;
    const char* message;
    friend void PrintTo(const ThrownCase& c, std::ostream* out) { *out << c.name; }
};

class ThrownOnTheRunsThread : public testing::TestWithParam<ThrownCase> {};

// Anything but a file's failure thrown inside the run, at each of its file
// calls in turn: the run ends as a failed one does, with its error box, and
// loses nothing: the mailbox is whole, or (once emptied) every message is in
// its report. The program goes on with the window ready again.
TEST_P(ThrownOnTheRunsThread, EndsTheRunAsAFailedOneWithItsErrorBoxAtEveryCall)
{
    const std::string toc(104, 'T');
    for (std::uint64_t call = 1;; ++call) {
        SCOPED_TRACE(call);
        test::MemoryFileSystem memory;
        memory.files["mail/_spam.mbx"] = kMailbox;
        memory.files["mail/_spam.toc"] = toc;
        memory.files["reports/_spamcop_1.scx"] = "old report";
        test::FaultInjectingFileSystem files(memory);
        Settings settings(files);
        settings.folders() = {"mail/", "reports/"};
        RecordingView view;
        view.mailboxText = "mail/";
        view.reportText = "reports/";
        FormLogic logic(view, settings, "/opt/corvinel/Corvinel", files);
        files.injectAt(call, test::FaultInjectingFileSystem::Fault::Throw);
        files.thrown = GetParam().thrown;
        logic.buttonPressed(ControlId::btnExtractEmailMessages, logic.now());
        view.endRun();
        EXPECT_FALSE(logic.running());
        if (files.calls() < call) {
            EXPECT_EQ(view.log.back(), "controls on");
            EXPECT_EQ(view.countCaption, "Message count = 2");
            EXPECT_EQ(memory.files["mail/_spam.mbx"], "");
            EXPECT_GT(call, 10u);
            break;
        }
        if (!files.reached())
            continue;  // a call made while the run unwinds already
        SCOPED_TRACE(files.failedCallText());
        EXPECT_EQ(view.log.back(), std::string("error box Corvinel: ") + GetParam().message);
        EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "controls on"), 1);
        if (memory.files["mail/_spam.mbx"] != kMailbox) {
            EXPECT_EQ(memory.files["mail/_spam.mbx"], "");
            EXPECT_EQ(memory.files["reports/_spamcop_1.scx"], "Subject: Cheap watches\r\n");
            EXPECT_EQ(memory.files["reports/_spamcop_2.scx"], "Subject: You have won\r\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FormLogic, ThrownOnTheRunsThread,
    testing::ValuesIn(std::vector<ThrownCase> {
        {"OutOfMemory", std::make_exception_ptr(std::bad_alloc()), "Out of memory."},
        {"AnyOtherException", std::make_exception_ptr(std::runtime_error("broken")), "Unexpected failure."},
        {"SomethingThatIsNoException", std::make_exception_ptr(42), "Unexpected failure."},
    }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RunEndCase {
    const char* name;
    std::function<void()> work;           // what the run's thread does
    std::exception_ptr threadStartFails;  // what std::thread throws, if anything
    bool stopped;
    int code;  // 0: no failure
    friend void PrintTo(const RunEndCase& c, std::ostream* out) { *out << c.name; }
};

class RunEndOf : public testing::TestWithParam<RunEndCase> {};

// How a run ended reaches the window's thread through its event loop, once
// the run's thread has been joined, whatever the thread threw, and also when
// no thread could start at all.
TEST_P(RunEndOf, ReachesTheWindowThroughItsEventLoopAfterTheJoin)
{
    RecordingView view;
    const std::exception_ptr threadStartFails = GetParam().threadStartFails;
    RunThread run(view, [threadStartFails](std::function<void()> body) {
        if (threadStartFails)
            std::rethrow_exception(threadStartFails);
        return std::thread(std::move(body));
    });
    std::optional<RunEnd> end;
    run.start([work = GetParam().work](const ExtractWatch&) { work(); }, [] {},
              [&end](const RunEnd& runEnd) { end = runEnd; });
    EXPECT_EQ(view.tickInterval, kProgressInterval);
    EXPECT_FALSE(end.has_value());
    EXPECT_TRUE(run.going());
    view.endRun();

    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(run.going());
    EXPECT_EQ(end->stopped, GetParam().stopped);
    EXPECT_EQ(end->failure ? end->failure->code() : 0, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    RunThread, RunEndOf,
    testing::ValuesIn(std::vector<RunEndCase> {
        {"Done", [] {}, nullptr, false, 0},
        {"FileFailure", [] { throw IoError(io_code::kDiskFull); }, nullptr, false, io_code::kDiskFull},
        {"Stopped", [] { throw ExtractStopped(); }, nullptr, true, 0},
        {"OutOfMemory", [] { throw std::bad_alloc(); }, nullptr, false, io_code::kOutOfMemory},
        {"AnyOtherException", [] { throw std::logic_error("broken"); }, nullptr, false,
         io_code::kUnexpectedFailure},
        {"ThreadWithoutResources", [] {},
         std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
         false, io_code::kOutOfMemory},
        {"ThreadRefused", [] {},
         std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::operation_not_permitted))), false,
         io_code::kUnexpectedFailure},
    }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The owner of the run's thread asks the run to stop and waits for it when it
// goes, before anything the run works on goes with the window; the run's end
// is not handled any more.
TEST(RunThread, GoingAwayStopsTheRunAndWaitsForItsThread)
{
    RecordingView view;
    std::atomic<bool> returned {false};
    std::mutex mutex;
    std::condition_variable started;
    bool running = false;
    {
        RunThread run(view);
        run.start(
            [&](const ExtractWatch& watch) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    running = true;
                }
                started.notify_all();
                while (!watch.stopRequestedNow())
                    std::this_thread::yield();
                returned = true;
            },
            [] {}, [](const RunEnd&) { ADD_FAILURE() << "the end of a run whose owner is gone"; });
        std::unique_lock<std::mutex> lock(mutex);
        started.wait(lock, [&] { return running; });
    }
    EXPECT_TRUE(returned);
}

TEST_F(FormLogicTest, ACloseWithoutARunClosesAtOnce)
{
    EXPECT_TRUE(logic.closeRequested());
    // The end of the session leaves the closing to the session.
    logic.sessionEnding();
    EXPECT_TRUE(view.log.empty());
}

enum class ErrorBox { Run, StartUp, Exit };
enum class CloseWay { Close, SessionEnd };

struct BoxCloseCase {
    const char* name;
    ErrorBox box;
    CloseWay way;
    friend void PrintTo(const BoxCloseCase& c, std::ostream* out) { *out << c.name; }
};

class ACloseWhileAnErrorBoxIsUp : public FormLogicTest, public testing::WithParamInterface<BoxCloseCase> {};

// A close comes, twice, from the error box's own event loop (a signal, the
// taskbar, another program, the end of the session) while the box of a
// failed run, of a failed start-up or of a failed Exit is up: the box stays
// until the person closes it, then the window closes, once, without saving
// the settings.
TEST_P(ACloseWhileAnErrorBoxIsUp, WaitsForTheBoxThenClosesWithoutSaving)
{
    const std::string settingsFile = "mail/\r\nreports/\r\n";
    memory.files["Corvinel.ini"] = settingsFile;
    memory.files["mail/_spam.mbx"] = kMailbox;
    std::vector<bool> refused;
    view.whileErrorBoxUp = [&] {
        for (int i = 0; i < 2; ++i) {
            if (GetParam().way == CloseWay::Close) {
                refused.push_back(!logic.closeRequested());
            } else {
                logic.sessionEnding();
                refused.push_back(true);
            }
        }
        EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "close"), 0);
        EXPECT_TRUE(logic.running() == (GetParam().box == ErrorBox::Run));
    };
    switch (GetParam().box) {
    case ErrorBox::StartUp:
        files.refused = "Corvinel.ini";
        logic.FormCreate();
        break;
    case ErrorBox::Exit:
        logic.FormCreate();
        files.refused = "Corvinel.ini.new";
        logic.buttonPressed(ControlId::btnExit, now);
        break;
    case ErrorBox::Run:
        logic.FormCreate();
        files.refused = "reports/_spamcop_1.scx";
        pressExtractAndWait();
        break;
    }

    EXPECT_EQ(refused, std::vector<bool>(2, true));
    ASSERT_GE(view.log.size(), 2u);
    EXPECT_EQ(view.log[view.log.size() - 2], "error box Corvinel: I/O error 32.");
    EXPECT_EQ(view.log.back(), "close");
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "close"), 1);
    EXPECT_EQ(memory.files["Corvinel.ini"], settingsFile);
    EXPECT_EQ(memory.files["mail/_spam.mbx"], kMailbox);
    EXPECT_FALSE(logic.running());
}

INSTANTIATE_TEST_SUITE_P(FormLogic, ACloseWhileAnErrorBoxIsUp,
                         testing::ValuesIn(std::vector<BoxCloseCase> {
                             {"OfAFailedRun", ErrorBox::Run, CloseWay::Close},
                             {"OfAFailedStartUp", ErrorBox::StartUp, CloseWay::Close},
                             {"OfAFailedExit", ErrorBox::Exit, CloseWay::Close},
                             {"OfAFailedRunAtTheSessionsEnd", ErrorBox::Run, CloseWay::SessionEnd},
                             {"OfAFailedStartUpAtTheSessionsEnd", ErrorBox::StartUp, CloseWay::SessionEnd},
                             {"OfAFailedExitAtTheSessionsEnd", ErrorBox::Exit, CloseWay::SessionEnd},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A close during a run that then fails all the same (its report cannot be
// written, past the point where it could still stop): the error box shows,
// and the window closes once it has been closed.
TEST_F(FormLogicTest, ACloseDuringARunThatFailsWaitsForItsErrorBox)
{
    files.writeRefused = "reports/_spamcop_2.scx";
    pressExtractHeldAt(kMailbox, Hold::OpenOfTheSecondReport);
    EXPECT_FALSE(logic.closeRequested());
    bool closedUnderTheBox = false;
    view.whileErrorBoxUp = [&] {
        closedUnderTheBox = std::count(view.log.begin(), view.log.end(), "close") != 0;
        EXPECT_FALSE(logic.closeRequested());
    };
    files.release();
    view.endRun();

    EXPECT_FALSE(closedUnderTheBox);
    ASSERT_GE(view.log.size(), 2u);
    EXPECT_EQ(view.log[view.log.size() - 2], "error box Corvinel: Disk full.");
    EXPECT_EQ(view.log.back(), "close");
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "close"), 1);
    EXPECT_EQ(memory.files["mail/_spam.mbx"], kMailbox);
    EXPECT_FALSE(memory.files.count("Corvinel.ini"));
}

// The end of the desktop session during a run: the program may be ended as
// soon as sessionEnding() returns, so by then the run has stopped and removed
// its reports, the mailbox as it was. Its end is handled from the event loop
// afterwards, and the window closes then.
TEST_F(FormLogicTest, TheSessionsEndStopsTheRunAndWaitsForIt)
{
    const std::string toc(104, 'T');
    memory.files["mail/_spam.toc"] = toc;
    pressExtractHeldAt(kFourMessages, Hold::OpenOfTheSecondReport);
    // Let go once the session's end waits for the run.
    std::thread later([this] {
        std::this_thread::sleep_for(100ms);
        files.release();
    });
    logic.sessionEnding();
    later.join();

    EXPECT_EQ(memory.files["mail/_spam.mbx"], kFourMessages);
    EXPECT_EQ(memory.files["mail/_spam.toc"], toc);
    EXPECT_FALSE(memory.files.count("reports/_spamcop_1.scx"));
    EXPECT_FALSE(memory.files.count("reports/_spamcop_2.scx"));
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "close"), 0);
    view.endRun();
    EXPECT_EQ(view.log.back(), "close");
    EXPECT_FALSE(logic.running());
    EXPECT_FALSE(memory.files.count("Corvinel.ini"));
}

TEST_F(FormLogicTest, ExitSavesTheTypedFoldersThenCloses)
{
    logic.FormCreate();
    logic.focusMovedTo(ControlId::eSpamcopReportingFileLocation);
    view.reportText = "typed/";
    logic.buttonPressed(ControlId::btnExit, now);
    EXPECT_EQ(memory.files["Corvinel.ini"], "C:\\Eudora\\\r\ntyped/\r\n");
    EXPECT_EQ(view.log, std::vector<std::string> {"close"});
}

TEST_F(FormLogicTest, AFailedSaveShowsTheErrorBoxAndKeepsTheWindow)
{
    files.refused = settings.IniFileName() + ".new";
    logic.FormCreate();
    logic.buttonPressed(ControlId::btnExit, now);
    EXPECT_EQ(view.log, std::vector<std::string> {"error box Corvinel: I/O error 32."});
    EXPECT_FALSE(memory.files.count("Corvinel.ini"));
}

struct TitleCase {
    const char* name;
    const char* programPath;
    const char* title;
};

class ErrorBoxTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(ErrorBoxTitle, IsTheApplicationTitleOfTheProgramFile)
{
    test::MemoryFileSystem memory;
    RefusingFileSystem files(memory);
    Settings settings(files);
    RecordingView view;
    FormLogic logic(view, settings, GetParam().programPath, files);
    memory.files["mail/_spam.mbx"] = kMailbox;
    files.refused = "reports/_spamcop_1.scx";
    settings.folders() = {"mail/", "reports/"};
    view.mailboxText = "mail/";
    view.reportText = "reports/";
    logic.buttonPressed(ControlId::btnExtractEmailMessages, logic.now());
    view.endRun();
    ASSERT_FALSE(view.log.empty());
    EXPECT_EQ(view.log.back().substr(0, view.log.back().find(':')), std::string("error box ") + GetParam().title);
}

const TitleCase kTitleCases[] = {
    {"Plain", "/opt/corvinel/Corvinel", "Corvinel"},
    {"UpperCaseWithDots", "/home/me/MY.PROG.EXE", "My"},
#ifdef _WIN32
    {"WindowsFolders", "C:\\Program Files\\Corvinel\\CORVINEL.EXE", "Corvinel"},
    {"CopyNamedMyProg", "C:\\Tools\\MY.PROG.EXE", "My"},
#endif
};

INSTANTIATE_TEST_SUITE_P(FormLogic, ErrorBoxTitle, testing::ValuesIn(kTitleCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- Two copies of the program on one report folder

// How the second copy names the report folder the first ran on.
struct OtherNameCase {
    const char* name;
    std::string (*reportFolder)(const test::TempFolder& folder);
    friend void PrintTo(const OtherNameCase& c, std::ostream* out) { *out << c.name; }
};

class TwoCopies : public testing::TestWithParam<OtherNameCase> {};

// Two copies started at once, one over the other: Extract in the top one,
// Exit, then presses of Extract in the one that was under it. Within the
// pause after the first copy's run, ended or not, the second copy's press is
// held as a press within its own pause would be (and holds the next one in
// turn); the reports stay.
TEST_P(TwoCopies, KeepThePauseOfTheirReportFolderAfterTheCopyThatRanHasEnded)
{
    const test::TempFolder folder;
    const std::string reports = folder / "reports/";
    ASSERT_TRUE(std::filesystem::create_directory(reports));
    ASSERT_TRUE(std::filesystem::create_directory(folder / "mail"));
    test::writeFile(folder / "mail/_spam.mbx", kMailbox);
    const std::string otherName = GetParam().reportFolder(folder);
    if (otherName.empty())
        GTEST_SKIP() << "no symbolic link can be made here";
    FilePauseRecords records(std::filesystem::path(folder / "records"));
    FileSystem& files = systemFileSystem();
    FormLogic::Clock::time_point now = FormLogic::Clock::time_point() + 100s;
    const auto clock = [&now] { return now; };
    RecordingView underView;
    Settings underSettings(files);
    FormLogic under(underView, underSettings, "/opt/corvinel/Corvinel", files, clock);
    under.sharePauseRecords(records);
    underSettings.folders() = {folder / "mail/", otherName};
    underView.mailboxText = folder / "mail/";
    underView.reportText = otherName;
    {
        RecordingView topView;
        Settings topSettings(files);
        FormLogic top(topView, topSettings, "/opt/corvinel/Corvinel", files, clock);
        top.sharePauseRecords(records);
        topSettings.folders() = {folder / "mail/", reports};
        topView.mailboxText = folder / "mail/";
        topView.reportText = reports;
        top.buttonPressed(ControlId::btnExtractEmailMessages, now);
        topView.endRun();
        ASSERT_EQ(test::readFile(folder / "mail/_spam.mbx"), "");
        // Exit 0.4 s after the run.
        now += 400ms;
    }
    const std::vector<std::string> written = {"_spamcop_1.scx", "_spamcop_2.scx"};
    ASSERT_EQ(test::folderEntries(reports), written);
    // 0.7 s after the run, then 0.8 s after that press: both held.
    for (const auto after : {300ms, 800ms}) {
        now += after;
        under.buttonPressed(ControlId::btnExtractEmailMessages, now);
        EXPECT_FALSE(under.running());
        EXPECT_EQ(underView.log, std::vector<std::string> {});
        EXPECT_EQ(test::folderEntries(reports), written);
    }
    // A pause after the last press: this press runs, and its sweep takes
    // the reports into the kept folder.
    now += 1s;
    under.buttonPressed(ControlId::btnExtractEmailMessages, now);
    underView.endRun();
    EXPECT_EQ(test::folderEntries(reports), std::vector<std::string> {std::string(kKeptFolderName)});
    EXPECT_EQ(test::folderEntries(sweepFolder(reports, kKeptFolderName)), written);
}

// Waits in the run's first look at the mailbox until let go: a run that has
// started but not yet taken its report folder.
class GatedFileSystem : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    bool fileExists(const std::string& path) override
    {
        m_gate.wait();
        return ForwardingFileSystem::fileExists(path);
    }
    void open() { m_opened.set_value(); }

private:
    std::promise<void> m_opened;
    std::shared_future<void> m_gate = m_opened.get_future().share();
};

// The other copy's press comes while the first copy's run goes on, and its
// run takes the report folder only once that run has let it go, before the
// first window has handled the run's end: it finds the folder's pause, which
// the first run recorded before it let go, and ends before anything is
// swept, as a stop does.
TEST(TwoCopies, ARunThatTakesTheFolderJustAfterAnotherCopysRunEndsWithinItsPause)
{
    const test::TempFolder folder;
    const std::string reports = folder / "reports/";
    ASSERT_TRUE(std::filesystem::create_directory(reports));
    ASSERT_TRUE(std::filesystem::create_directory(folder / "mail"));
    test::writeFile(folder / "mail/_spam.mbx", kMailbox);
    FilePauseRecords records(std::filesystem::path(folder / "records"));
    FormLogic::Clock::time_point now = FormLogic::Clock::time_point() + 100s;
    const auto clock = [&now] { return now; };
    const auto openCopy = [&](RecordingView& view, Settings& settings, FormLogic& logic) {
        logic.sharePauseRecords(records);
        settings.folders() = {folder / "mail/", reports};
        view.mailboxText = folder / "mail/";
        view.reportText = reports;
    };
    RecordingView firstView;
    Settings firstSettings(systemFileSystem());
    FormLogic first(firstView, firstSettings, "/opt/corvinel/Corvinel", systemFileSystem(), clock);
    openCopy(firstView, firstSettings, first);
    GatedFileSystem gated(systemFileSystem());
    RecordingView otherView;
    Settings otherSettings(gated);
    FormLogic other(otherView, otherSettings, "/opt/corvinel/Corvinel", gated, clock);
    openCopy(otherView, otherSettings, other);

    first.buttonPressed(ControlId::btnExtractEmailMessages, now);
    now += 100ms;
    other.buttonPressed(ControlId::btnExtractEmailMessages, now);
    ASSERT_TRUE(other.running());
    // The first run has emptied the mailbox and let go of the folder; its
    // end is not handled yet.
    while (test::readFile(folder / "mail/_spam.mbx") != "")
        std::this_thread::sleep_for(10ms);
    FileSystem::Handle lock = FileSystem::kNoHandle;
    while (systemFileSystem().lockFolder(reports, lock) != 0)
        std::this_thread::sleep_for(10ms);
    systemFileSystem().unlockFolder(lock);
    const std::vector<std::string> written = {"_spamcop_1.scx", "_spamcop_2.scx"};
    ASSERT_EQ(test::folderEntries(reports), written);
    gated.open();
    otherView.endRun();
    firstView.endRun();
    EXPECT_EQ(test::folderEntries(reports), written);
    EXPECT_EQ(otherView.log, (std::vector<std::string> {"busy", "controls off", "run beside", "not busy", "controls on"}));
}

const OtherNameCase kOtherNameCases[] = {
    {"BySameName", [](const test::TempFolder& folder) { return folder / "reports/"; }},
    {"WithBackslashes", [](const test::TempFolder& folder) { return folder / "reports\\"; }},
#ifndef _WIN32
    // (Under Wine, a test with a link of the host to a folder in its
    // temporary folder does not end once its checks have passed.)
    {"ThroughASymbolicLink",
     [](const test::TempFolder& folder) {
         return test::makeHostSymbolicLink(folder / "reports", folder / "link") ? folder / "link/" : std::string();
     }},
#endif
};

INSTANTIATE_TEST_SUITE_P(FormLogic, TwoCopies, testing::ValuesIn(kOtherNameCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace corvinel
