#include "app/shared/RunThread.h"
#include "extract/ExtractStopped.h"

#include <new>
#include <system_error>
#include <utility>

namespace corvinel {

namespace {

// How a run ended, from what its thread caught (null: nothing).
RunEnd endOf(const std::exception_ptr& failure)
{
    RunEnd end;
    if (!failure)
        return end;
    try {
        std::rethrow_exception(failure);
    } catch (const ExtractStopped&) {
        end.stopped = true;
    } catch (const IoError& error) {
        end.failure = error;
    } catch (const std::bad_alloc&) {
        end.failure = IoError(io_code::kOutOfMemory);
    } catch (const std::system_error& error) {
        // What std::thread throws when the system gives no thread.
        const bool noResources = error.code() == std::errc::resource_unavailable_try_again
                                 || error.code() == std::errc::not_enough_memory;
        end.failure = IoError(noResources ? io_code::kOutOfMemory : io_code::kUnexpectedFailure);
    } catch (...) {
        end.failure = IoError(io_code::kUnexpectedFailure);
    }
    return end;
}

}  // namespace

RunThread::RunThread(WindowEventLoop& loop, ThreadStarter startThread)
    : m_loop(loop),
      m_startThread(startThread ? std::move(startThread)
                                : ThreadStarter([](std::function<void()> body) { return std::thread(std::move(body)); })),
      m_progress(std::make_unique<ExtractProgress>()),
      m_outcome(std::make_unique<ExtractOutcome>())
{
}

RunThread::~RunThread()
{
    stopAndWait();
}

void RunThread::start(Work work, std::function<void()> tick, Finished finished)
{
    m_going = true;
    m_stopRequested.store(false);
    m_returned.store(false);
    m_failure = nullptr;
    m_progress = std::make_unique<ExtractProgress>();
    m_outcome = std::make_unique<ExtractOutcome>();
    m_tick = std::move(tick);
    m_finished = std::move(finished);
    m_loop.startTicks(kProgressInterval, [this] { onTick(); });
    try {
        m_thread = m_startThread([this, work = std::move(work)] { runOnThisThread(work); });
    } catch (...) {
        // No thread: the run ends as a failed one, through the event loop.
        m_failure = std::current_exception();
        m_returned.store(true, std::memory_order_release);
        postEnd();
    }
}

void RunThread::runOnThisThread(const Work& work) noexcept
{
    try {
        work(ExtractWatch {&m_stopRequested, m_progress.get(), m_outcome.get()});
    } catch (...) {
        // Nothing may leave a thread (std::terminate): whatever it is, the
        // window's thread tells it once this thread is joined.
        m_failure = std::current_exception();
    }
    m_returned.store(true, std::memory_order_release);
    postEnd();
}

void RunThread::postEnd() noexcept
{
    try {
        m_loop.postToWindow([this] { onThreadReturned(); });
    } catch (...) {
        // The timer's next tick finds the run returned.
    }
}

void RunThread::onTick()
{
    if (m_returned.load(std::memory_order_acquire))
        onThreadReturned();
    else if (m_tick)
        m_tick();
}

void RunThread::onThreadReturned()
{
    // Both the posted end and a tick come here; the first handles the end,
    // and a posted end of an earlier run finds this one not returned yet.
    if (!m_going || !m_returned.load(std::memory_order_acquire))
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_going = false;
    m_loop.stopTicks();
    const RunEnd end = endOf(m_failure);
    m_failure = nullptr;
    m_tick = nullptr;
    const Finished finished = std::move(m_finished);
    m_finished = nullptr;
    finished(end);
}

void RunThread::requestStop()
{
    if (m_going)
        m_stopRequested.store(true, std::memory_order_relaxed);
}

void RunThread::stopAndWait()
{
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

}  // namespace corvinel
