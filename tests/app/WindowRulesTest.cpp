// The window's rules without a window: when a click on "Extract e-mail
// messages" starts a run, when its press went down by its events' stamps or
// the window's beat,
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
#include "app/shared/PressPause.h"
#include "app/shared/WindowBeat.h"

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

// ---- PressPause

// The first click of all is taken whatever the time, even at the clock's zero.
TEST(PressPause, FirstClickIsTaken)
{
    PressPause guard;
    EXPECT_TRUE(guard.takePress(PressPause::Clock::time_point(), 400ms));
}

// One press: when its mouse button or key went down, how long it was held
// (it is handled when let go), whether it presses nothing by itself (the
// second click of a double-click, as Windows reports it), how long the
// program stalled before it handled the press's events (they wait in the
// queue), when after the down Qt reported the button pressed again (a held
// pointer coming back over it), whether its events carry the input system's
// stamps (else it is a press a program makes, without a down of its own:
// an accessible press action, a message another program sends), and how
// long before the down the stall began.
struct Press {
    int downAt;
    int heldFor = 0;
    bool pressesNothing = false;
    int stalledFor = 0;
    std::vector<int> pressedAgainAfter = {};
    bool stamped = true;
    int stallBefore = 0;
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

// Each press goes as a view hands it over, the window's thread held by the
// press's stall: its first down tells when it went down, and the guard
// decides at its release. The stamps are on the input system's clock, which
// starts elsewhere and wraps during the table; the window reads that clock at
// the end of each run. From the first press on, the window keeps its beat
// every 100 ms while presses can be held back; a stall holds the beat back
// until it ends, and the late beat is handled before the input that waited.
TEST_P(Presses, StartRunsOnlyAfterAPauseOnceARunEmptiedTheMailbox)
{
    const PressesCase& c = GetParam();
    const auto doubleClickInterval = std::chrono::milliseconds(c.doubleClickInterval);
    PressPause guard;
    ButtonInput input;
    const auto zero = PressPause::Clock::time_point() + 100s;
    const auto time = [&](int ms) { return zero + std::chrono::milliseconds(ms); };
    const std::uint32_t stampAtZero = 0u - 1250u;
    const auto stampOf = [&](int ms) { return std::uint64_t(stampAtZero + static_cast<std::uint32_t>(ms)); };
    std::vector<std::pair<int, int>> stalls;
    // When the window's thread gets to what falls due at `at`.
    const auto handledAt = [&](int at) {
        for (const auto& [from, to] : stalls)
            if (at >= from && at < to)
                return to;
        return at;
    };
    std::optional<int> nextBeat;
    std::optional<int> runEndsAt;
    bool runEmpties = false;
    // The window handles what falls due until `at`: beats and a run's end.
    const auto handleUntil = [&](int at) {
        for (;;) {
            const bool runEndFirst = runEndsAt && (!nextBeat || *runEndsAt <= *nextBeat);
            if (runEndFirst && handledAt(*runEndsAt) <= at) {
                const int end = handledAt(*runEndsAt);
                guard.runEnded(time(end), runEmpties);
                input.inputClockRead(static_cast<std::uint32_t>(stampOf(end)), time(end));
                runEndsAt.reset();
            } else if (!runEndFirst && nextBeat && handledAt(*nextBeat) <= at) {
                const int beat = handledAt(*nextBeat);
                input.beat(time(beat));
                nextBeat = beat + 100;
                if (!runEndsAt && !guard.pauseCovers(input.readyAt(time(beat)), doubleClickInterval))
                    nextBeat.reset();
            } else {
                return;
            }
        }
    };
    std::vector<int> runsAt;
    for (const Press& press : c.presses) {
        if (press.stalledFor > 0)
            stalls.emplace_back(press.downAt - press.stallBefore, press.downAt + press.stalledFor);
        // The stall holds the down; what came after it waits behind it.
        const auto handle = [&](int madeAt) {
            const int at = handledAt(madeAt);
            handleUntil(at);
            return time(at);
        };
        if (press.stamped)
            input.mouseWentDown(ControlId::btnExtractEmailMessages, stampOf(press.downAt), handle(press.downAt));
        for (const int again : press.pressedAgainAfter)
            input.buttonWentDown(ControlId::btnExtractEmailMessages, handle(press.downAt + again));
        const int upAt = press.downAt + press.heldFor;
        const PressPause::Clock::time_point reported = handle(upAt);
        const PressPause::Clock::time_point wentDown =
            input.pressReported(ControlId::btnExtractEmailMessages, press.stamped ? stampOf(upAt) : 0, reported);
        if (press.pressesNothing) {
            guard.notePress(wentDown);
        } else if (guard.takePress(wentDown, doubleClickInterval)) {
            runEmpties = c.runsEmpty[std::min(runsAt.size(), c.runsEmpty.size() - 1)];
            runsAt.push_back(press.downAt);
            runEndsAt = static_cast<int>((reported - zero) / 1ms) + c.runLength;
        }
        // The view keeps its beat going after each press.
        if (!nextBeat) {
            input.beatStarted(reported);
            nextBeat = static_cast<int>((reported - zero) / 1ms) + 100;
        }
    }
    EXPECT_EQ(runsAt, c.runsAt);
}

INSTANTIATE_TEST_SUITE_P(
    PressPause, Presses,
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
        {"StalledFirstPressThenAStalledClick", {{0, 0, false, 500}, {700}, {1000, 0, false, 1200}, {3300}}, {true},
         {0, 3300}},
        // Stalled from before any input until 3 s after the first click,
        // which runs; a click 300 ms after that run, stalled again for 1.2 s
        // from 150 ms before it: no earlier event ties anything, the clock
        // read at the run's end places it.
        {"StalledFirstEventThenAStalledSecondClick",
         {{0, 0, false, 3000}, {3320, 90, false, 1200, {}, true, 150}, {5000}},
         {true},
         {0, 5000}},
        // A held pointer leaves the button and comes back: still the press
        // that went down at 250, not the one Qt reports at its return.
        {"HeldPressLeavesTheButtonAndComesBack", {{0}, {250, 1300, false, 0, {1050}}, {2600}}, {true}, {0, 2600}},
        // A press without a stamp (a screen reader's, another program's)
        // made 300 ms after the run, handled after a stall of 1.35 s: it
        // counts from the beat before the stall, and a later one from the
        // last moment the window was seen ready.
        {"PressWithoutAStampAfterAGap",
         {{0}, {320, 0, false, 1200, {}, false, 150}, {2700, 0, false, 0, {}, false}},
         {true},
         {0, 2700}},
        // The beat stops once the pause has passed: a press without a stamp
        // long after runs, and so does one made right after a stall that
        // outlasted the pause, while the one made in the stall does not.
        {"ABeatThatStopsOnceThePauseHasPassed", {{0}, {5000, 0, false, 0, {}, false}}, {true}, {0, 5000}},
        {"ABeatThatStopsInALongStall",
         {{0}, {400, 0, false, 4600, {}, false, 250}, {5300, 0, false, 0, {}, false}},
         {true},
         {0, 5300}},
    }),
    [](const auto& testInfo) { return testInfo.param.name; });

// ---- EventStampClock

// A reading of the input system's clock, or an event and when the clock
// places it (none: it cannot).
struct StampStep {
    bool reading;
    std::uint32_t stamp;
    std::int64_t at;  // ms on the window's clock: read or handled
    std::optional<std::int64_t> happenedAt = std::nullopt;
};

struct StampCase {
    const char* name;
    std::vector<StampStep> steps;
    friend void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }
};

class EventStamps : public testing::TestWithParam<StampCase> {};

TEST_P(EventStamps, PlaceEachEventByTheClockRead)
{
    EventStampClock clock;
    const auto at = [](std::int64_t ms) { return PressPause::Clock::time_point() + std::chrono::milliseconds(ms); };
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const StampStep& step = GetParam().steps[i];
        if (step.reading) {
            clock.clockRead(step.stamp, at(step.at));
            continue;
        }
        const std::optional<PressPause::Clock::time_point> happened = clock.happenedAt(step.stamp, at(step.at));
        EXPECT_EQ(happened.has_value(), step.happenedAt.has_value());
        if (happened && step.happenedAt) {
            EXPECT_EQ(*happened, at(*step.happenedAt));
        }
    }
}

constexpr std::int64_t kDay = 24 * 3600 * 1000;
constexpr std::int64_t kMinute = 60 * 1000;

INSTANTIATE_TEST_SUITE_P(
    EventStampClock, EventStamps,
    testing::ValuesIn(std::vector<StampCase> {
        // No reading, nothing to place an event by: a clock that cannot be
        // read (Wayland's) is never read.
        {"NoReading", {{false, 1000, 100000}}},
        {"PromptEvents", {{true, 1000, 100000}, {false, 1500, 100500, 100500}, {false, 1510, 100510, 100510}}},
        {"StalledEvent", {{true, 1000, 100000}, {false, 1600, 101500, 100600}}},
        // The first event of all, stalled for 3 s, placed by the reading as
        // any other.
        {"StalledFirstEvent", {{true, 1000, 100000}, {false, 1300, 103300, 100300}, {false, 3400, 103400, 102400}}},
        // The server stamped the reading 50 ms after it was asked for: the
        // events are placed 50 ms early, never late.
        {"ALateReading", {{true, 1050, 100000}, {false, 1550, 100550, 100500}}},
        {"StampsWrap", {{true, 0xFFFFFF00u, 100000}, {false, 0x00000100u, 101500, 100512}}},
        // Longer than the stamps' range of 49.7 days since the reading.
        {"AGapOfSixtyDays",
         {{true, 5000, 100000},
          {false, static_cast<std::uint32_t>(5600 + 60 * kDay), 101500 + 60 * kDay, 100600 + 60 * kDay}}},
        {"ZeroIsNoStamp", {{true, 1000, 100000}, {false, 0, 101500}, {false, 1600, 102000, 100600}}},
        // Stamped on some other clock: ahead of the handling, or older than
        // ten minutes.
        {"AnotherClock",
         {{true, 5001000, 100000}, {false, 900000000, 100500}, {false, 7, 101000}, {false, 5003500, 104800, 102500}}},
        {"LaterThanItsHandling", {{true, 1000, 100000}, {false, 2000, 100500}}},
        {"OlderThanTheLongestLag",
         {{true, 1000, 100000}, {false, 1000, 100000 + 10 * kMinute, 100000}, {false, 1000, 100001 + 10 * kMinute}}},
        // A new reading takes the place of the one before.
        {"ReadAnew", {{true, 1000, 100000}, {true, 9000, 200000}, {false, 9100, 200300, 200100}}},
    }),
    [](const auto& testInfo) { return testInfo.param.name; });

// ---- WindowBeat

// The beat starting, a beat, or a press handled and the moment the window was
// last seen ready before it.
struct BeatStep {
    enum Kind { Start, Beat, Press } kind;
    int at;
    int readyAt = 0;
};

struct BeatCase {
    const char* name;
    std::vector<BeatStep> steps;
    friend void PrintTo(const BeatCase& c, std::ostream* out) { *out << c.name; }
};

class Beats : public testing::TestWithParam<BeatCase> {};

TEST_P(Beats, TellTheLastMomentTheWindowWasSeenReady)
{
    WindowBeat beat;
    const auto at = [](int ms) { return PressPause::Clock::time_point() + 100s + std::chrono::milliseconds(ms); };
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const BeatStep& step = GetParam().steps[i];
        if (step.kind == BeatStep::Start)
            beat.started(at(step.at));
        else if (step.kind == BeatStep::Beat)
            beat.beat(at(step.at));
        else
            EXPECT_EQ(beat.readyAt(at(step.at)), at(step.readyAt));
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowBeat, Beats,
    testing::ValuesIn(std::vector<BeatCase> {
        {"BeforeAnyBeat", {{BeatStep::Press, 500, 500}}},
        {"OnTime",
         {{BeatStep::Start, 0}, {BeatStep::Press, 50, 0}, {BeatStep::Beat, 100}, {BeatStep::Press, 150, 0},
          {BeatStep::Beat, 200}, {BeatStep::Press, 250, 100}}},
        // A stall from 150 to 1600: the beat at 1600 is late, and input
        // handled after it counts from the beat before the stall until the
        // next beat comes.
        {"AGap",
         {{BeatStep::Start, 0}, {BeatStep::Beat, 100}, {BeatStep::Beat, 1600}, {BeatStep::Press, 1601, 100},
          {BeatStep::Beat, 1700}, {BeatStep::Press, 1701, 1600}}},
        // Handled during a stall that no beat has ended yet.
        {"AGapNoBeatHasEnded", {{BeatStep::Start, 0}, {BeatStep::Beat, 100}, {BeatStep::Press, 2000, 0}}},
        // The beat stopped at 200 and starts again at 5000: until its next
        // beat, the window was last seen ready before it stopped.
        {"ABeatThatStopsAndStartsAgain",
         {{BeatStep::Start, 0}, {BeatStep::Beat, 100}, {BeatStep::Beat, 200}, {BeatStep::Start, 5000},
          {BeatStep::Press, 5001, 100}, {BeatStep::Beat, 5100}, {BeatStep::Press, 5101, 5000}}},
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

TEST(ButtonInput, APressCountsFromTheEarliestMomentItCanHaveBeenMade)
{
    using Clock = ButtonInput::Clock;
    const Clock::time_point start = Clock::time_point() + 100s;
    constexpr ControlId kExtractButton = ControlId::btnExtractEmailMessages;
    ButtonInput input;
    // The input system's clock read 5000 at `start`.
    input.inputClockRead(5000, start);
    // Return held on the button presses at its own down, whenever handled;
    // its repeat moves nothing.
    EXPECT_EQ(input.keyEvent(kReturnKey, true, 5010, false, kExtractButton, start + 400ms), KeyAction::Press);
    EXPECT_EQ(input.keyEvent(kReturnKey, true, 5510, true, kExtractButton, start + 510ms), KeyAction::Drop);
    EXPECT_EQ(input.pressReported(kExtractButton, 5600, start + 600ms), start + 10ms);
    // A key in an edit box starts no press: a press reported then counts
    // from its report's own stamp.
    EXPECT_EQ(input.keyEvent(kSpaceKey, true, 5700, false, std::nullopt, start + 700ms), KeyAction::Deliver);
    EXPECT_EQ(input.pressReported(kExtractButton, 5750, start + 800ms), start + 750ms);
    // Space down on one button, then the mouse button on another: the click
    // counts from its own down.
    EXPECT_EQ(input.keyEvent(kSpaceKey, true, 5900, false, ControlId::btnExit, start + 900ms), KeyAction::Deliver);
    input.mouseWentDown(kExtractButton, 5950, start + 950ms);
    EXPECT_EQ(input.pressReported(kExtractButton, 6000, start + 1000ms), start + 950ms);

    // The beat, with a stall from 2150 to 3500.
    input.beatStarted(start + 2000ms);
    input.beat(start + 2100ms);
    input.beat(start + 3500ms);
    // A program's press goes down by itself and is reported 100 ms later
    // (Qt's accessible press action); the button going down again while
    // its press waits is the same press.
    input.buttonWentDown(kExtractButton, start + 3500ms);
    input.buttonWentDown(kExtractButton, start + 3550ms);
    EXPECT_EQ(input.pressReported(kExtractButton, 0, start + 3600ms), start + 2100ms);
    // Without a stamp, or stamped on another clock, a report counts from
    // the last moment the window was seen ready.
    EXPECT_EQ(input.pressReported(kExtractButton, 0, start + 3600ms), start + 2100ms);
    EXPECT_EQ(input.pressReported(kExtractButton, 900000000, start + 3600ms), start + 2100ms);
    EXPECT_EQ(input.madeAt(8400, start + 3600ms), start + 3400ms);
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
