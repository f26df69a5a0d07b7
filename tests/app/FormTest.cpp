// The window's design and its handlers' logic without any window: a view
// that records what it is asked to show, over files held in memory.
#include "MemoryFileSystem.h"
#include "app/shared/FormDesign.h"
#include "app/shared/FormLogic.h"
#include "settings/Settings.h"
#include "textfile/ForwardingFileSystem.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvinel {
namespace {

using namespace std::chrono_literals;

const std::string kMailbox = "From ???@??? Mon Mar 04 09:12:44 2024\r\n"
                             "Subject: Cheap watches\r\n"
                             "From ???@??? Mon Mar 04 10:01:02 2024\r\n"
                             "Subject: You have won\r\n";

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

TEST(FormDesign, TabOrderRunsFromTheMailboxEditBoxToExit)
{
    const std::array<ControlId, 4> expected = {ControlId::eEudoraSpamMailboxLocation,
                                               ControlId::eSpamcopReportingFileLocation,
                                               ControlId::btnExtractEmailMessages, ControlId::btnExit};
    EXPECT_EQ(tabOrder(), expected);
    for (const ControlDesign& design : kControlDesigns)
        EXPECT_EQ(design.tabOrder.has_value(), design.kind != ControlKind::Label) << design.name;
}

TEST(FormDesign, TabAndShiftTabGoRoundTheTabOrder)
{
    const std::array<ControlId, 4> order = tabOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(nextInTabOrder(order[i], false), order[(i + 1) % order.size()]);
        EXPECT_EQ(nextInTabOrder(order[(i + 1) % order.size()], true), order[i]);
    }
    EXPECT_EQ(nextInTabOrder(ControlId::lblAuthor, false), ControlId::eEudoraSpamMailboxLocation);
}

TEST(FormDesign, ContentsReachTheEditBoxesRightEdgeAndTheAuthorLabelsBottom)
{
    const DesignRect extent = contentsExtent();
    EXPECT_EQ(extent.width, 13 + 306);
    EXPECT_EQ(extent.height, 215 + 13);
}

// ---- The handlers

// A window without a toolkit: edit boxes that hold bytes, and a log of what
// the handlers asked for, in order.
class RecordingView : public FormView {
public:
    std::string caption = "Corvinel";
    std::string mailboxText = "C:\\Eudora\\";
    std::string reportText = "C:\\Eudora\\";
    std::string countCaption = "Message count = 0";
    std::vector<std::string> log;
    // Called when a run's input begins to be dropped, as a click the person
    // makes during the run.
    std::function<void()> duringRun;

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
    }
    void closeWindow() override { log.push_back("close"); }
    void setBusyCursor(bool busy) override { log.push_back(busy ? "busy" : "not busy"); }
    void beginDroppingInput() override
    {
        log.push_back("drop input");
        if (duringRun)
            duringRun();
    }
    void endDroppingInput() override { log.push_back("input dropped"); }
    std::chrono::milliseconds doubleClickInterval() const override { return 500ms; }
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

class FormLogicTest : public testing::Test {
protected:
    FormLogic::Clock::time_point now = FormLogic::Clock::time_point() + 100s;
    test::MemoryFileSystem memory;
    RefusingFileSystem files {memory};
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

TEST_F(FormLogicTest, ExtractStoresTheTypedFolderFirstAndRunsUnderTheBusyCursor)
{
    memory.files["mail/_spam.mbx"] = kMailbox;
    logic.FormCreate();
    logic.focusMovedTo(ControlId::eEudoraSpamMailboxLocation);
    view.mailboxText = "mail/";
    view.reportText = "reports/";
    logic.buttonPressed(ControlId::btnExtractEmailMessages, now);

    EXPECT_EQ(view.log, (std::vector<std::string> {"drop input", "busy", "count Message count = 2", "not busy",
                                                   "input dropped"}));
    EXPECT_EQ(memory.files["reports/_spamcop_1.scx"], "Subject: Cheap watches\r\n");
    EXPECT_EQ(memory.files["reports/_spamcop_2.scx"], "Subject: You have won\r\n");
    EXPECT_EQ(memory.files["mail/_spam.mbx"], "");
    EXPECT_FALSE(logic.running());
}

TEST_F(FormLogicTest, AFailingExtractionShowsTheErrorBoxWithTheOrdinaryCursorBeforeTheRunsInputIsDropped)
{
    memory.files["mail/_spam.mbx"] = kMailbox;
    files.refused = "reports/_spamcop_1.scx";
    useFolders("mail/", "reports/");
    logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
    EXPECT_EQ(view.log, (std::vector<std::string> {"drop input", "busy", "not busy",
                                                   "error box Corvinel: I/O error 32.", "input dropped"}));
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
    logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
    files.refused.clear();
    files.writeRefused.clear();
    if (memory.files["mail/_spam.mbx"].empty())
        memory.files["mail/_spam.mbx"] = "From ???@??? Tue\r\nSubject: third\r\n";
    now += GetParam().afterRun;
    logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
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

TEST_F(FormLogicTest, APressThatReachesTheWindowDuringARunPressesNothing)
{
    memory.files["mail/_spam.mbx"] = kMailbox;
    useFolders("mail/", "reports/");
    view.duringRun = [this] {
        logic.buttonPressed(ControlId::btnExit, now);
        logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
    };
    logic.buttonPressed(ControlId::btnExtractEmailMessages, now);
    EXPECT_EQ(view.log, (std::vector<std::string> {"drop input", "busy", "count Message count = 2", "not busy",
                                                   "input dropped"}));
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
    logic.btnExtractEmailMessagesClick();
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

}  // namespace
}  // namespace corvinel
