// The window's rules without a window: when a click on "Extract e-mail
// messages" starts a run, when its press went down by its events' stamps,
// what a key that presses buttons does, which control of the design a
// view's native control is, when an edit box counts as left, and how folder bytes and the text of an
// edit box map onto each other.
#include "app/shared/ButtonInput.h"
#include "app/shared/ButtonKeys.h"
#include "app/shared/EditBoxExits.h"
#include "app/shared/EventStampClock.h"
#include "app/shared/FolderText.h"
#include "app/shared/FormDesign.h"
#include "app/shared/HeldKeys.h"
#include "app/shared/PressStarts.h"
#include "app/shared/RunGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvinel {
namespace {

using namespace std::chrono_literals;

// ---- RunGuard

// The first click of all is taken whatever the time, even at the clock's zero.
TEST(RunGuard, FirstClickIsTaken)
{
    RunGuard guard;
    EXPECT_TRUE(guard.takePress(RunGuard::Clock::time_point(), 400ms));
}

// One press: when its mouse button or key went down, how long it was held
// (it is handled when let go), whether it presses nothing by itself (the
// second click of a double-click, as Windows reports it), how long the
// program stalled before it handled the press's events (they wait in the
// queue), and when, after the down, the held pointer left the button or came
// back over it.
struct Press {
    int downAt;
    int heldFor = 0;
    bool pressesNothing = false;
    int stalledFor = 0;
    std::vector<int> movesAfter = {};
};

std::vector<Press> at(const std::vector<int>& downTimes)
{
    std::vector<Press> presses;
    for (const int downAt : downTimes)
        presses.push_back({downAt});
    return presses;
}

// Presses one after the other, in milliseconds from the first, in the order
// they are handled; each run they start lasts `runLength` and empties the
// mailbox or not, in turn.
struct PressesCase {
    const char* name;
    std::vector<Press> presses;
    std::vector<bool> runsEmpty;  // for each run in turn; the last repeats
    std::vector<int> runsAt;      // the down times of the presses that start a run
    int runLength = 20;
    int doubleClickInterval = 500;
    friend void PrintTo(const PressesCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<int> every(int step, int from, int to)
{
    std::vector<int> times;
    for (int time = from; time <= to; time += step)
        times.push_back(time);
    return times;
}

template <class T>
std::vector<T> operator+(std::vector<T> first, const std::vector<T>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class Presses : public testing::TestWithParam<PressesCase> {};

// Each press goes as a view hands it over: its events, stamped on the input
// system's clock (which starts elsewhere and wraps during the table), tie
// that clock to the window's as they are handled; its first down tells when
// it went down, and the guard decides at its release.
TEST_P(Presses, StartRunsOnlyAfterAPauseOnceARunEmptiedTheMailbox)
{
    const PressesCase& c = GetParam();
    RunGuard guard;
    EventStampClock eventClock;
    PressStarts pressStarts;
    const auto zero = RunGuard::Clock::time_point() + 100s;
    const auto time = [&](int ms) { return zero + std::chrono::milliseconds(ms); };
    const std::uint32_t stampAtZero = 0u - 1250u;
    // An event made at `madeAt`, handled at `handledAt`: when it happened.
    const auto handle = [&](int madeAt, int handledAt) {
        return eventClock.happenedAt(stampAtZero + static_cast<std::uint32_t>(madeAt), time(handledAt));
    };
    std::vector<int> runsAt;
    for (const Press& press : c.presses) {
        // The stall holds the down; what came after it waits behind it.
        const int downHandled = press.downAt + press.stalledFor;
        const auto later = [&](int madeAt) { return std::max(madeAt, downHandled); };
        pressStarts.wentDown(ControlId::btnExtractEmailMessages, handle(press.downAt, downHandled));
        for (const int move : press.movesAfter)
            handle(press.downAt + move, later(press.downAt + move));
        const int upAt = press.downAt + press.heldFor;
        handle(upAt, later(upAt));
        const RunGuard::Clock::time_point wentDown =
            pressStarts.pressReported(ControlId::btnExtractEmailMessages, time(later(upAt)));
        if (press.pressesNothing) {
            guard.notePress(wentDown);
            continue;
        }
        if (!guard.takePress(wentDown, std::chrono::milliseconds(c.doubleClickInterval)))
            continue;
        const bool empties = c.runsEmpty[std::min(runsAt.size(), c.runsEmpty.size() - 1)];
        runsAt.push_back(press.downAt);
        guard.runEnded(time(later(upAt) + c.runLength), empties);
    }
    EXPECT_EQ(runsAt, c.runsAt);
}

INSTANTIATE_TEST_SUITE_P(
    RunGuard, Presses,
    testing::ValuesIn(std::vector<PressesCase> {
        {"BurstAt100ms", at({0, 100, 200}), {true}, {0}},
        // The third press is later than the interval after the run, but not
        // after the second.
        {"BurstAt300ms", at({0, 300, 600}), {true}, {0}},
        {"BurstAt450ms", at({0, 450, 900, 1350}), {true}, {0}},
        {"KeyRepeatEvery40msFor1500ms", at(every(40, 0, 1500)), {true}, {0}},
        {"PressAfterAPauseFollowingTheRepeats", at(every(40, 0, 1500) + std::vector<int> {1480 + 1000}), {true},
         {0, 2480}},
        {"PressJustWithinThePauseAfterTheRepeats", at(every(40, 0, 1500) + std::vector<int> {1480 + 999}), {true},
         {0}},
        {"PressAfterAPause", at({0, 1020, 2100}), {true}, {0, 1020, 2100}},
        {"PressJustWithinThePauseAfterTheRunsEnd", at({0, 1019}), {true}, {0}},
        // The presses made during a long run were dropped when it ended.
        {"PressJustAfterALongRun", at({0, 3100, 4100}), {true}, {0, 4100}, 3000},
        {"RetryAfterAFailedRunThatEmptiedNothing", at({0, 100, 150}), {false, true}, {0, 100}},
        {"RetryAfterAFailedRunThatEmptiedTheMailbox", at({0, 100, 1100}), {true}, {0, 1100}},
        {"RetriesWhileRunsEmptyNothing", at({0, 30, 60}), {false}, {0, 30, 60}},
        // The pause is the double-click interval where that is longer than a
        // second, and a second where it is shorter or none at all.
        {"ClicksAt450msWithAnIntervalOf400ms", at({0, 450, 900, 1900}), {true}, {0, 1900}, 20, 400},
        {"NoIntervalAtAll", at({0, 1, 2, 1002}), {true}, {0, 1002}, 0, 0},
        {"AnIntervalLongerThanASecond", at({0, 1200, 2600, 4200}), {true}, {0, 4200}, 20, 1500},
        // Held down past the pause, and timed where it went down.
        {"SecondPressHeldPastThePause", {{0}, {100, 1200}, {2400}}, {true}, {0, 2400}},
        {"FirstPressHeldThenAQuickOne", {{0, 600}, {900}}, {true}, {0}},
        // The second click of a double-click presses nothing, yet the pause
        // runs from it.
        {"ThirdClickAfterADoubleClick", {{0}, {400, 0, true}, {1200}, {2300}}, {true}, {0, 2300}},
        {"DoubleClickAfterARunThatEmptiedNothing", {{0}, {400, 0, true}, {450}}, {false, true}, {0, 450}},
        // Made within the pause, handled past it because the program
        // stalled: it counts when it went down.
        {"ClickInThePauseHandledAfterIt", {{0}, {600, 0, false, 900}, {2700}}, {true}, {0, 2700}},
        {"KeyInThePauseHandledAfterIt", {{0}, {850, 100, false, 650}}, {true}, {0}},
        // A stall of the first press of all costs only that press's own
        // correction: the next prompt event ties the clocks.
        {"StalledFirstPressThenAStalledClick", {{0, 0, false, 500}, {700}, {1000, 0, false, 1200}, {3300}}, {true},
         {0, 3300}},
        // A held pointer leaves the button and comes back: still the press
        // that went down at 250, not one at its return.
        {"HeldPressLeavesTheButtonAndComesBack", {{0}, {250, 1300, false, 0, {150, 1050}}, {2600}}, {true},
         {0, 2600}},
    }),
    [](const auto& testInfo) { return testInfo.param.name; });

// ---- EventStampClock

struct StampedEvent {
    std::uint32_t stamp;
    std::int64_t handledAt;   // ms on the window's clock
    std::int64_t happenedAt;  // what the clock makes of it
};

struct StampCase {
    const char* name;
    std::vector<StampedEvent> events;
    friend void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }
};

class EventStamps : public testing::TestWithParam<StampCase> {};

TEST_P(EventStamps, PlaceEachEventAsMuchBeforeItsHandlingAsItWaitedLonger)
{
    EventStampClock clock;
    for (std::size_t i = 0; i < GetParam().events.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        const StampedEvent& event = GetParam().events[i];
        const auto at = [](std::int64_t ms) { return RunGuard::Clock::time_point() + std::chrono::milliseconds(ms); };
        EXPECT_EQ(clock.happenedAt(event.stamp, at(event.handledAt)), at(event.happenedAt));
    }
}

constexpr std::int64_t kDay = 24 * 3600 * 1000;

INSTANTIATE_TEST_SUITE_P(
    EventStampClock, EventStamps,
    testing::ValuesIn(std::vector<StampCase> {
        {"PromptEvents", {{1000, 100000, 100000}, {1500, 100500, 100500}, {1510, 100510, 100510}}},
        {"StalledAfterAPromptOne", {{1000, 100000, 100000}, {1600, 101500, 100600}, {1700, 101500, 100700}}},
        // Nothing tells the first event's wait; the next prompt one ties the
        // clocks, and a later stall is placed right.
        {"StalledFirstEvent", {{1000, 100900, 100900}, {1500, 101000, 101000}, {2000, 102800, 101500}}},
        {"StampsWrap", {{0xFFFFFF00u, 100000, 100000}, {0x00000100u, 101500, 100512}}},
        // Longer than the stamps' range of 49.7 days: a prompt event after
        // it is placed where it is handled, and the stall after that right.
        {"AGapOfSixtyDays",
         {{5000, 100000, 100000},
          {static_cast<std::uint32_t>(5000 + 60 * kDay), 100000 + 60 * kDay, 100000 + 60 * kDay},
          {static_cast<std::uint32_t>(5600 + 60 * kDay), 101500 + 60 * kDay, 100600 + 60 * kDay}}},
        // A stamp of 0 is none; it leaves the tie as it was.
        {"ZeroIsNoStamp", {{1000, 100000, 100000}, {0, 101500, 101500}, {1600, 102000, 100600}}},
        // An event stamped on some other clock, ahead or far behind, counts
        // when it is handled; the input system's events are placed right
        // again from the next prompt one.
        {"AnotherClockInBetween",
         {{5001000, 100000, 100000}, {900000000, 100500, 100500}, {5001500, 101000, 101000},
          {5002000, 102500, 101500}, {7, 103000, 103000}, {5003000, 103500, 103500}, {5003500, 104800, 104000}}},
        // A stamp clock that loses a millisecond every 20 s: every prompt
        // event is placed where it is handled, never earlier.
        {"AClockThatFallsBehind",
         {{1000, 100000, 100000}, {20999, 120000, 120000}, {40998, 140000, 140000}, {60997, 160000, 160000}}},
    }),
    [](const auto& testInfo) { return testInfo.param.name; });

// ---- HeldKeys

constexpr int kSpace = 32;
constexpr int kReturn = 13;

struct KeyEvent {
    bool down;
    int key;
    std::uint64_t time;
    bool markedRepeat;
};

// A key held for 1.5 s: down at 1000, repeats every 40 ms after a delay of
// 500 ms, up at 2500, each repeat in the given form.
std::vector<KeyEvent> heldKey(int key, bool asReleaseAndPress)
{
    std::vector<KeyEvent> events {{true, key, 1000, false}};
    for (std::uint64_t at = 1500; at < 2500; at += 40) {
        if (asReleaseAndPress) {
            events.push_back({false, key, at, false});
            events.push_back({true, key, at, false});
        } else {
            events.push_back({true, key, at, true});
        }
    }
    events.push_back({false, key, 2500, false});
    return events;
}

struct HeldKeysCase {
    const char* name;
    std::vector<KeyEvent> events;
    int downsTaken;
    int upsTaken;
    friend void PrintTo(const HeldKeysCase& c, std::ostream* out) { *out << c.name; }
};

class KeyEvents : public testing::TestWithParam<HeldKeysCase> {};

TEST_P(KeyEvents, PressAndReleaseOnceForEachPressOfTheirOwn)
{
    HeldKeys keys;
    int downs = 0, ups = 0;
    for (const KeyEvent& event : GetParam().events) {
        if (event.down)
            downs += keys.keyDown(event.key, event.time, event.markedRepeat);
        else
            ups += keys.keyUp(event.key, event.time, event.markedRepeat);
    }
    EXPECT_EQ(downs, GetParam().downsTaken);
    EXPECT_EQ(ups, GetParam().upsTaken);
}

INSTANTIATE_TEST_SUITE_P(
    HeldKeys, KeyEvents,
    testing::ValuesIn(std::vector<HeldKeysCase> {
        {"OnePress", {{true, kSpace, 10, false}, {false, kSpace, 90, false}}, 1, 1},
        {"HeldWithRepeatsMarkedAsRepeats", heldKey(kReturn, false), 1, 1},
        {"HeldWithRepeatsAsReleaseAndPress", heldKey(kSpace, true), 1, 1},
        // Qt marks both halves of a detected repeat.
        {"HeldWithBothHalvesMarked",
         {{true, kSpace, 10, false}, {false, kSpace, 510, true}, {true, kSpace, 510, true}, {false, kSpace, 600, false}},
         1, 1},
        {"TwoQuickPressesOfTheirOwn",
         {{true, kSpace, 10, false}, {false, kSpace, 50, false}, {true, kSpace, 51, false}, {false, kSpace, 90, false}},
         2, 2},
        {"HeldThenPressedAgain", heldKey(kSpace, true) + std::vector<KeyEvent> {{true, kSpace, 2600, false}}, 2, 1},
        // Another key between a release and a press at the same time: the
        // press is the person's.
        {"ReleaseThenAnotherKeyThenPress",
         {{true, kSpace, 10, false}, {false, kSpace, 50, false}, {true, kReturn, 50, false},
          {true, kSpace, 50, false}},
         3, 1},
    }),
    [](const auto& testInfo) { return testInfo.param.name; });

// ---- ButtonKeys

using KeyAction = ButtonKeys::Action;

struct ButtonKeyEvent {
    ButtonKeys::Key key;
    bool down;
    std::uint64_t time;
    bool markedRepeat;
    KeyAction action;      // what the view does with it
    bool pressWentDown;    // the press counts from here
};

struct ButtonKeysCase {
    const char* name;
    bool onButton;
    std::vector<ButtonKeyEvent> events;
    friend void PrintTo(const ButtonKeysCase& c, std::ostream* out) { *out << c.name; }
};

constexpr ButtonKeys::Key kSpaceKey = ButtonKeys::Key::Space;
constexpr ButtonKeys::Key kReturnKey = ButtonKeys::Key::Return;

class ButtonKeyEvents : public testing::TestWithParam<ButtonKeysCase> {};

TEST_P(ButtonKeyEvents, PressTheFocusedButtonOncePerPress)
{
    ButtonKeys keys;
    for (std::size_t i = 0; i < GetParam().events.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        const ButtonKeyEvent& event = GetParam().events[i];
        const ButtonKeys::Verdict verdict =
            keys.keyEvent(event.key, event.down, event.time, event.markedRepeat, GetParam().onButton);
        EXPECT_EQ(verdict.action, event.action);
        EXPECT_EQ(verdict.pressWentDown, event.pressWentDown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ButtonKeys, ButtonKeyEvents,
    testing::ValuesIn(std::vector<ButtonKeysCase> {
        // The button presses itself when Space comes up.
        {"SpaceOnAButton",
         true,
         {{kSpaceKey, true, 10, false, KeyAction::Deliver, true}, {kSpaceKey, false, 90, false, KeyAction::Deliver, false}}},
        {"ReturnOnAButton",
         true,
         {{kReturnKey, true, 10, false, KeyAction::Press, true}, {kReturnKey, false, 90, false, KeyAction::Drop, false}}},
        {"SpaceHeldWithMarkedRepeats",
         true,
         {{kSpaceKey, true, 10, false, KeyAction::Deliver, true},
          {kSpaceKey, false, 510, true, KeyAction::Drop, false},
          {kSpaceKey, true, 510, true, KeyAction::Drop, false},
          {kSpaceKey, false, 600, false, KeyAction::Deliver, false}}},
        // X11 without detectable auto-repeat: the first release counts as
        // the person's, the press at its time and all after are repeats.
        {"ReturnHeldAsReleaseAndPress",
         true,
         {{kReturnKey, true, 10, false, KeyAction::Press, true},
          {kReturnKey, false, 510, false, KeyAction::Drop, false},
          {kReturnKey, true, 510, false, KeyAction::Drop, false},
          {kReturnKey, false, 550, false, KeyAction::Drop, false},
          {kReturnKey, true, 550, false, KeyAction::Drop, false},
          {kReturnKey, true, 900, false, KeyAction::Press, true}}},
        {"ReturnInAnEditBox",
         false,
         {{kReturnKey, true, 10, false, KeyAction::Drop, false}, {kReturnKey, false, 90, false, KeyAction::Drop, false}}},
        {"SpaceInAnEditBox",
         false,
         {{kSpaceKey, true, 10, false, KeyAction::Deliver, false},
          {kSpaceKey, false, 90, false, KeyAction::Deliver, false}}},
    }),
    [](const auto& testInfo) { return testInfo.param.name; });

// ---- ButtonInput

TEST(ButtonInput, APressCountsFromTheFirstDownOfItsKeyOrMouseButtonOnTheButton)
{
    using Clock = ButtonInput::Clock;
    const Clock::time_point start {};
    constexpr ControlId kExtractButton = ControlId::btnExtractEmailMessages;
    ButtonInput input;
    // Return held on the button presses at its own down; its repeat moves
    // nothing.
    EXPECT_EQ(input.keyEvent(kReturnKey, true, 10, false, kExtractButton, start + 10ms), KeyAction::Press);
    EXPECT_EQ(input.keyEvent(kReturnKey, true, 510, true, kExtractButton, start + 510ms), KeyAction::Drop);
    EXPECT_EQ(input.pressReported(kExtractButton, start + 600ms), start + 10ms);
    // A key in an edit box starts no press: a press reported then counts
    // from when it is handled.
    EXPECT_EQ(input.keyEvent(kSpaceKey, true, 700, false, std::nullopt, start + 700ms), KeyAction::Deliver);
    EXPECT_EQ(input.pressReported(kExtractButton, start + 800ms), start + 800ms);
    // Space down on one button, then the mouse button on another: the click
    // counts from its own down.
    EXPECT_EQ(input.keyEvent(kSpaceKey, true, 900, false, ControlId::btnExit, start + 900ms), KeyAction::Deliver);
    input.mouseWentDown(kExtractButton, start + 950ms);
    EXPECT_EQ(input.pressReported(kExtractButton, start + 1000ms), start + 950ms);
}

// ---- controlWithHandle

TEST(ControlWithHandle, IsTheControlAtTheHandlesPlaceAndNoneForNullOrAForeignHandle)
{
    std::array<int, kControlDesigns.size()> natives {};
    // A view's handles and the handle it looks up may be of related types
    // (Qt looks up a QObject among QWidgets).
    std::array<int*, kControlDesigns.size()> handles {};
    // Before a view has made its controls every handle is null; null stands
    // for none of them.
    EXPECT_EQ(controlWithHandle(handles, static_cast<const int*>(nullptr)), std::nullopt);
    for (std::size_t i = 0; i < handles.size(); ++i)
        handles[i] = &natives[i];
    for (const ControlDesign& design : kControlDesigns)
        EXPECT_EQ(controlWithHandle(handles, static_cast<const int*>(&natives[static_cast<std::size_t>(design.id)])),
                  design.id);
    const int foreign = 0;
    EXPECT_EQ(controlWithHandle(handles, &foreign), std::nullopt);
    EXPECT_EQ(controlWithHandle(handles, static_cast<const int*>(nullptr)), std::nullopt);
}

// ---- EditBoxExits

// The controls that take the focus.
constexpr ControlId kMailbox = ControlId::eEudoraSpamMailboxLocation;
constexpr ControlId kReport = ControlId::eSpamcopReportingFileLocation;
constexpr ControlId kExtract = ControlId::btnExtractEmailMessages;
constexpr ControlId kExit = ControlId::btnExit;

struct FocusCase {
    const char* name;
    // Where the focus moves within the window, one step after the other,
    // and the edit box each step leaves.
    std::vector<std::pair<ControlId, std::optional<ControlId>>> steps;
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
        {"TabToTheNextEditBox", {{kMailbox, {}}, {kReport, kMailbox}}},
        {"BackToTheFirstEditBox", {{kReport, {}}, {kMailbox, kReport}}},
        {"ClickOnAButton", {{kMailbox, {}}, {kExtract, kMailbox}}},
        // The window was inactive in between, and the focus comes back to the
        // same edit box: not left yet; the next control leaves it.
        {"BackToTheSameEditBox",
         {{kMailbox, {}}, {kMailbox, {}}, {kExit, kMailbox}}},
        // A button is no edit box: moving on from it leaves nothing.
        {"FromButtonToButton", {{kReport, {}}, {kExtract, kReport}, {kExit, {}}}},
        {"AgainAfterAButton",
         {{kMailbox, {}},
          {kExtract, kMailbox},
          {kMailbox, {}},
          {kExtract, kMailbox}}},
        {"FirstFocusOnAButton", {{kExtract, {}}}},
    }),
    [](const auto& testInfo) { return testInfo.param.name; });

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
    [](const auto& testInfo) { return testInfo.param.name; });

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
    [](const auto& testInfo) { return testInfo.param.name; });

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

// Whatever edits lead back to the text shown for the value given, the bytes
// are again that value's: an undo of a deletion, a redo, the same characters
// typed anew.
TEST(FolderText, TheGivenTextStandsForTheGivenBytesAgain)
{
    const std::string given = "/home/me/mail\xE9/";
    const std::u32string shown = U"/home/me/mail\u00E9/";
    const std::vector<std::vector<std::u32string>> edits = {
        {U""},                                      // select all, delete, undo
        {U"/home/me/mail/"},                        // the byte deleted, undone
        {U"/home/me/mail/", U"/home/me/mail\u00E9"},  // deleted, then typed again
        {U"", U"/home/me/mail\u00E9/x"},              // retyped with a slip, then Backspace
    };
    for (const auto& steps : edits) {
        SCOPED_TRACE(steps.size());
        FolderText text(given);
        for (const std::u32string& step : steps)
            text.setShown(step);
        EXPECT_NE(text.bytes(), given);
        text.setShown(shown);
        EXPECT_EQ(text.bytes(), given);
        EXPECT_EQ(text.shown(), shown);
        // Later edits keep working on the given bytes.
        text.setShown(shown + U"x/");
        EXPECT_EQ(text.bytes(), given + "x/");
    }
}

struct FitCase {
    const char* name;
    std::string before;
    std::u32string typed;
    std::size_t maxBytes;
    std::u32string fitted;
    std::size_t insertEnd;
    bool cut;
    std::optional<std::size_t> cursor = std::nullopt;  // where the edit box put it
    friend void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }
};

class FolderFits : public testing::TestWithParam<FitCase> {};

TEST_P(FolderFits, CutWhatWasPutInUntilTheBytesFit)
{
    const FitCase& c = GetParam();
    const FolderText text(c.before);
    const FolderText::Fitted fitted = text.fit(c.typed, c.maxBytes, c.cursor);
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
        // A paste keeps what stands before its first line break.
        {"PasteEndingInALineFeed", "", U"/home/me/mail/\n", 255, U"/home/me/mail/", 14, true},
        {"PasteOfLinesIntoTheMiddle", "/a/", U"/aX\r\nY\nZ/", 255, U"/aX/", 3, true},
        {"PasteBeginningWithACarriageReturn", "/a/", U"/a/\rb", 255, U"/a/", 3, true},
        {"LineBreakBeyondTheLimit", "/a/", U"/a/bcd\n", 5, U"/a/bc", 5, true},
        // The second line ends as the text before did: the cursor tells
        // where the paste ends.
        {"SecondLineEndingAsTheTextBefore", "/old/", U"/new/\r\n/b/", 255, U"/new/", 5, true, 10},
        {"LineBreakPastedAtTheStart", "/a/", U"\n/a/", 255, U"/a/", 0, true, 1},
        // A cursor before the line break: the text was set whole, as Qt
        // checks an accessible value, and the old end it shares is not kept.
        {"SetWholeWithTheCursorAtTheStart", "/home/me/mail/", U"/home/me/m/\r\n/other/", 255, U"/home/me/m/", 11,
         true, 0},
        {"SetWholeBeginningWithALineBreak", "/home/me/mail/", U"\r\n/home/me/mail/", 255, U"", 0, true, 0},
    }),
    [](const auto& testInfo) { return testInfo.param.name; });

}  // namespace
}  // namespace corvinel
