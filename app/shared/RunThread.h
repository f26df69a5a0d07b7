#pragma once

#include "extract/ExtractProgress.h"
#include "extract/ExtractWatch.h"
#include "textfile/IoError.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace corvinel {

// How often a window shows how far a run has come: its count and its
// taskbar entry.
inline constexpr std::chrono::milliseconds kProgressInterval {250};

// What a run beside the window needs of the window's event loop. Each view
// supplies it (FormView); it knows nothing of threads.
class WindowEventLoop {
public:
    virtual ~WindowEventLoop() = default;

    // Has `call` made on the window's thread by its event loop, soon after.
    // May be called from any thread while the view exists; a call still
    // waiting when the window is gone is dropped, never made.
    virtual void postToWindow(std::function<void()> call) = 0;
    // Calls `tick` on the window's thread from its event loop every
    // `interval`, in place of any earlier ticks, until stopTicks().
    virtual void startTicks(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void stopTicks() = 0;
};

// How a run ended, as the window's thread learns it once the run's thread
// has been joined.
struct RunEnd {
    // The run was stopped (ExtractStopped): nothing of it is left.
    bool stopped = false;
    // What ended the run otherwise: its IoError, or one that stands for any
    // other failure on its thread (kOutOfMemory for std::bad_alloc and for a
    // thread that cannot start for want of resources, kUnexpectedFailure for
    // anything else).
    std::optional<IoError> failure;
};

// One run of work on a thread of its own beside the window's event loop, and
// the one owner of that thread: its stop flag and progress counters
// (ExtractWatch), the catch-all of its work, and its join, which the destructor
// makes too. The window's thread goes on handling its events; a view
// supplies only its event loop (WindowEventLoop).
class RunThread {
public:
    using Work = std::function<void(const ExtractWatch& watch)>;
    using Finished = std::function<void(const RunEnd& end)>;
    // Starts `body` on a new thread; fails as std::thread's constructor does.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

    // `startThread` stands in for std::thread's constructor, for tests of a
    // thread that cannot start.
    explicit RunThread(WindowEventLoop& loop, ThreadStarter startThread = {});
    // A run going on is asked to stop and waited for; its end is not
    // handled any more.
    ~RunThread();
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    // Starts `work` on a thread of its own and returns at once; called only
    // while no run goes on (the caller's run phase tells). While it goes on,
    // `tick` is called on the window's thread every kProgressInterval. Once
    // `work` has returned or thrown anything at all, or its thread could not
    // start, the window's thread joins the run's thread and then calls
    // `finished` with how it ended. Only then is what `work` wrote read:
    // until the join the window's thread reads nothing of the run but the
    // counters of progress(), and the run's thread touches nothing of the
    // window. What `work` works on it owns, and hands on to `finished` (both
    // may hold it): nothing of the run lives by the order of its owner's
    // members.
    void start(Work work, std::function<void()> tick, Finished finished);
    // From start() until the run's thread has been joined, just before
    // `finished` is called; for this object's own bookkeeping and its tests.
    // Whether a run is on, for the window, is the form logic's run phase.
    bool going() const { return m_going; }
    // Asks the run going on, if any, to stop at its next safe point.
    void requestStop();
    // Asks the run going on, if any, to stop and waits until its thread has
    // returned; its end is handled afterwards through the event loop, as
    // ever. For a window or a session that is about to end.
    void stopAndWait();
    // How far the run going on, or the last one, has come.
    const ExtractProgress& progress() const { return *m_progress; }
    // What the run going on, or the last one, has settled of its end.
    const ExtractOutcome& outcome() const { return *m_outcome; }

private:
    // On the run's own thread.
    void runOnThisThread(const Work& work) noexcept;
    // Tells the window's thread that the run's thread has returned.
    void postEnd() noexcept;
    // On the window's thread: the timer's tick, and the end once the run's
    // thread has returned.
    void onTick();
    void onThreadReturned();

    WindowEventLoop& m_loop;
    ThreadStarter m_startThread;
    bool m_going = false;
    std::atomic<bool> m_stopRequested {false};
    std::unique_ptr<ExtractProgress> m_progress;
    std::unique_ptr<ExtractOutcome> m_outcome;
    // Set by the run's thread as it returns; the failure it caught is read
    // once that thread is joined.
    std::atomic<bool> m_returned {false};
    std::exception_ptr m_failure;
    std::function<void()> m_tick;
    Finished m_finished;
    std::thread m_thread;
};

}  // namespace corvinel
