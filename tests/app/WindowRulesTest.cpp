// The window's rules without a window: when a click on "Extract e-mail
// messages" starts a run, when an edit box counts as left, and how folder
// bytes and the text of an edit box map onto each other.
#include "app/EditBoxExits.h"
#include "app/FolderText.h"
#include "app/RunGuard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvinel {
namespace {

using namespace std::chrono_literals;

// ---- RunGuard

TEST(RunGuard, NoClickIsTakenWhileARunIsGoingOn)
{
    RunGuard guard;
    const auto start = RunGuard::Clock::time_point() + 100s;
    ASSERT_TRUE(guard.startRun(start, 400ms));
    EXPECT_TRUE(guard.running());
    // However long the run takes, and even without a double-click interval.
    EXPECT_FALSE(guard.startRun(start + 1h, 0ms));
    EXPECT_TRUE(guard.running());
    guard.runEnded(start + 1h);
    EXPECT_FALSE(guard.running());
}

struct ClickAfterRunCase {
    const char* name;
    RunGuard::Clock::duration afterEnd;
    RunGuard::Clock::duration doubleClickInterval;
    bool taken;
    friend void PrintTo(const ClickAfterRunCase& c, std::ostream* out) { *out << c.name; }
};

class ClickAfterRun : public testing::TestWithParam<ClickAfterRunCase> {};

TEST_P(ClickAfterRun, IsTakenOnlyOnceTheDoubleClickIntervalHasPassed)
{
    RunGuard guard;
    const auto start = RunGuard::Clock::time_point() + 100s;
    ASSERT_TRUE(guard.startRun(start, GetParam().doubleClickInterval));
    guard.runEnded(start + 3s);
    EXPECT_EQ(guard.startRun(start + 3s + GetParam().afterEnd, GetParam().doubleClickInterval), GetParam().taken);
    EXPECT_EQ(guard.running(), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(RunGuard, ClickAfterRun,
                         testing::ValuesIn(std::vector<ClickAfterRunCase>{
                             {"AtOnce", 0ms, 400ms, false},
                             {"JustWithinTheInterval", 399ms, 400ms, false},
                             {"AtTheEndOfTheInterval", 400ms, 400ms, true},
                             {"Later", 5s, 400ms, true},
                             {"NoIntervalAtAll", 0ms, 0ms, true},
                         }),
                         [](const auto& info) { return info.param.name; });

// The first click of all is taken whatever the time, even at the clock's zero.
TEST(RunGuard, FirstClickIsTaken)
{
    RunGuard guard;
    EXPECT_TRUE(guard.startRun(RunGuard::Clock::time_point(), 400ms));
}

// ---- EditBoxExits

using F = FocusControl;

struct FocusCase {
    const char* name;
    // Where the focus moves within the window, one step after the other,
    // and the edit box each step leaves.
    std::vector<std::pair<FocusControl, std::optional<FocusControl>>> steps;
    friend void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }
};

class FocusMoves : public testing::TestWithParam<FocusCase> {};

TEST_P(FocusMoves, LeaveTheLastEditBoxOfTheWindow)
{
    EditBoxExits exits;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const auto& [control, left] = GetParam().steps[i];
        EXPECT_EQ(exits.focusMovedTo(control), left);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EditBoxExits, FocusMoves,
    testing::ValuesIn(std::vector<FocusCase>{
        {"TabToTheNextEditBox", {{F::MailboxEditBox, {}}, {F::ReportEditBox, F::MailboxEditBox}}},
        {"BackToTheFirstEditBox", {{F::ReportEditBox, {}}, {F::MailboxEditBox, F::ReportEditBox}}},
        {"ClickOnAButton", {{F::MailboxEditBox, {}}, {F::ExtractButton, F::MailboxEditBox}}},
        // The window was inactive in between, and the focus comes back to the
        // same edit box: not left yet; the next control leaves it.
        {"BackToTheSameEditBox",
         {{F::MailboxEditBox, {}}, {F::MailboxEditBox, {}}, {F::ExitButton, F::MailboxEditBox}}},
        // A button is no edit box: moving on from it leaves nothing.
        {"FromButtonToButton", {{F::ReportEditBox, {}}, {F::ExtractButton, F::ReportEditBox}, {F::ExitButton, {}}}},
        {"AgainAfterAButton",
         {{F::MailboxEditBox, {}},
          {F::ExtractButton, F::MailboxEditBox},
          {F::MailboxEditBox, {}},
          {F::ExtractButton, F::MailboxEditBox}}},
        {"FirstFocusOnAButton", {{F::ExtractButton, {}}}},
    }),
    [](const auto& info) { return info.param.name; });

// ---- FolderText

struct ShownCase {
    const char* name;
    std::string bytes;
    std::u32string shown;
    friend void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }
};

class FolderBytesShown : public testing::TestWithParam<ShownCase> {};

TEST_P(FolderBytesShown, AsUtf8WithEveryOtherByteAsItsLatin1Character)
{
    EXPECT_EQ(showFolderBytes(GetParam().bytes), GetParam().shown);
    const FolderText text(GetParam().bytes);
    EXPECT_EQ(text.shown(), GetParam().shown);
    EXPECT_EQ(text.bytes(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    FolderText, FolderBytesShown,
    testing::ValuesIn(std::vector<ShownCase>{
        {"Ascii", "/home/me/mail/", U"/home/me/mail/"},
        {"Utf8", "/home/caf\xC3\xA9/\xD0\xB4/\xE2\x82\xAC/\xF0\x9F\x93\xAC/", U"/home/caf\u00E9/\u0434/\u20AC/\U0001F4EC/"},
        {"Latin1Byte", "/caf\xE9/", U"/caf\u00E9/"},
        {"LoneContinuationBytes", "\x80\xBF", U"\u0080\u00BF"},
        {"Overlong", "\xC0\xAF\xE0\x80\xAF", U"\u00C0\u00AF\u00E0\u0080\u00AF"},
        {"Surrogate", "\xED\xA0\x80", U"\u00ED\u00A0\u0080"},
        {"BeyondU10FFFF", "\xF4\x90\x80\x80\xF5", U"\u00F4\u0090\u0080\u0080\u00F5"},
        {"CutShortAtTheEnd", "/\xE2\x82", U"/\u00E2\u0082"},
        {"CutShortBeforeAscii", "\xF0\x9F\x93/", U"\u00F0\u009F\u0093/"},
        {"NulByte", std::string("/a\0b/", 5), std::u32string(U"/a\0b/", 5)},
        {"Empty", "", U""},
    }),
    [](const auto& info) { return info.param.name; });

struct EditCase {
    const char* name;
    std::string before;
    std::u32string typed;  // the edit box's whole text after the edit
    std::string after;
    friend void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }
};

class FolderEdits : public testing::TestWithParam<EditCase> {};

TEST_P(FolderEdits, KeepTheBytesOfWhatWasNotChanged)
{
    FolderText text(GetParam().before);
    text.setShown(GetParam().typed);
    EXPECT_EQ(text.bytes(), GetParam().after);
    EXPECT_EQ(text.shown(), GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    FolderText, FolderEdits,
    testing::ValuesIn(std::vector<EditCase>{
        {"Untouched", "/data/caf\xE9/\xFF", U"/data/caf\u00E9/\u00FF", "/data/caf\xE9/\xFF"},
        {"AppendedAfterAnInvalidByte", "/d\xE9", U"/d\u00E9/x/", "/d\xE9/x/"},
        {"TypedBetweenInvalidBytes", "/\xE9\xFF/", U"/\u00E9Z\u00FF/", "/\xE9Z\xFF/"},
        {"TypedCharacterIsUtf8", "/caf/", U"/caf\u00E9/", "/caf\xC3\xA9/"},
        {"InvalidByteDeleted", "/\xE9\xFF/", U"/\u00FF/", "/\xFF/"},
        {"ReplacedWhole", "\xE9\xFF", U"/new/", "/new/"},
        {"Cleared", "/caf\xE9/", U"", ""},
        {"TypedIntoEmpty", "", U"/\u0434\u043E\u043C/\U0001F4EC/", "/\xD0\xB4\xD0\xBE\xD0\xBC/\xF0\x9F\x93\xAC/"},
        {"NulKept", std::string("/a\0\xE9/", 5), std::u32string(U"/a\0\u00E9/b/", 7), std::string("/a\0\xE9/b/", 7)},
        // The same character typed next to the one that stands for a byte:
        // the byte stays, the new one is UTF-8.
        {"SameCharacterTypedAgain", "caf\xE9", U"caf\u00E9\u00E9", "caf\xE9\xC3\xA9"},
    }),
    [](const auto& info) { return info.param.name; });

// A deletion that brings a kept lead byte next to kept continuation bytes
// makes bytes that would show as one character; the text keeps the two the
// person sees, and later edits still find the bytes of each.
TEST(FolderText, LaterEditsFollowTheTextNotANewDecoding)
{
    FolderText text("\xC3X\xA9");
    ASSERT_EQ(text.shown(), U"\u00C3X\u00A9");
    text.setShown(U"\u00C3\u00A9");
    EXPECT_EQ(text.bytes(), "\xC3\xA9");
    text.setShown(U"\u00C3\u00A9/");
    EXPECT_EQ(text.bytes(), "\xC3\xA9/");
    text.setShown(U"\u00A9/");
    EXPECT_EQ(text.bytes(), "\xA9/");
}

struct FitCase {
    const char* name;
    std::string before;
    std::u32string typed;
    std::size_t maxBytes;
    std::u32string fitted;
    std::size_t insertEnd;
    bool cut;
    friend void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }
};

class FolderFits : public testing::TestWithParam<FitCase> {};

TEST_P(FolderFits, CutWhatWasPutInUntilTheBytesFit)
{
    const FitCase& c = GetParam();
    const FolderText text(c.before);
    const FolderText::Fitted fitted = text.fit(c.typed, c.maxBytes);
    EXPECT_EQ(fitted.text, c.fitted);
    EXPECT_EQ(fitted.insertEnd, c.insertEnd);
    EXPECT_EQ(fitted.cut, c.cut);

    FolderText edited = text;
    edited.setShown(fitted.text);
    EXPECT_LE(edited.bytes().size(), c.maxBytes);
}

INSTANTIATE_TEST_SUITE_P(
    FolderText, FolderFits,
    testing::ValuesIn(std::vector<FitCase>{
        {"Fits", "/a/", U"/ab/", 255, U"/ab/", 3, false},
        {"FitsExactly", "/a/", U"/abc/", 5, U"/abc/", 4, false},
        {"PasteCut", "/ab/", U"/aXYZb/", 5, U"/aXb/", 3, true},
        {"NoCharacterSplit", "/a/", U"/a\u00E9\u00E9/", 6, U"/a\u00E9/", 3, true},
        // Each kept invalid byte counts as the one byte it is, not as the two
        // bytes its shown character would take in UTF-8.
        {"KeptBytesCountAsThemselves", "\xE9\xE9\xE9", U"\u00E9\u00E9\u00E9x\u00E9", 4, U"\u00E9\u00E9\u00E9x", 4, true},
        {"NothingToCut", "/a/", U"/a/", 3, U"/a/", 3, false},
        {"GivenValueTooLong", "abcdef", U"abcdef", 4, U"abcd", 4, true},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace corvinel
