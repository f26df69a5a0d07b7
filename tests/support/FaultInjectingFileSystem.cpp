/*
 * Counts the calls made through it and decides, before each one reaches the wrapped file system,
 * whether it goes wrong. Most overrides hand enter() a description of the call, return at once
 * when it gives a non-zero code, and forward to ForwardingFileSystem when it gives 0. Write,
 * close, stopStorageFlush and unlockFolder differ, as they still do some or all of their work when
 * enter() returns a code. A test arms the fault with injectAt, which restarts the count, runs its
 * code, and then asks reached() and failedCallText(). The names that open records by handle let
 * later descriptions show a file instead of a number.
 */
#include "FaultInjectingFileSystem.h"

#include "textfile/IoError.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace corvinel::test {

namespace {

std::string baseName(const std::string& path)
{
    // Both separators count on every platform, so "/tmp/x\_spam.toc" gives "_spam.toc". A path
    // that ends in a separator gives an empty name.
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

const char* modeName(FileSystem::OpenMode mode)
{
    switch (mode) {
    case FileSystem::OpenMode::ReadShared: return "ReadShared";
    case FileSystem::OpenMode::WriteReplace: return "WriteReplace";
    case FileSystem::OpenMode::WriteKeep: return "WriteKeep";
    case FileSystem::OpenMode::RecordKeep: return "RecordKeep";
    }
    return "?";
}

// Ends the process at once, as a crash or a power cut would: nothing of it
// runs afterwards, no buffer is written out.
[[noreturn]] void dieAtOnce()
{
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 137);
#else
    ::kill(::getpid(), SIGKILL);
#endif
    // Keeps the [[noreturn]] promise should the call above ever come back.
    std::abort();
}

// Stands still where a power cut is to come, until the parent lets the
// process go on.
void stopUntilResumed()
{
#ifdef _WIN32
    DWORD done = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "stopped\n", 8, &done, nullptr);
    char byte = 0;
    // Reads one byte at a time so that nothing after the line feed is swallowed: a later stop
    // needs its own line. A failed read or a count of 0 means the input has ended, and the loop
    // below then waits for ever.
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &done, nullptr) && done == 1)
        if (byte == '\n')
            return;
    for (;;)
        ::Sleep(INFINITE);
#else
    ::raise(SIGSTOP);
#endif
}

}  // namespace

void FaultInjectingFileSystem::injectAt(std::uint64_t call, Fault fault, int code)
{
    // enter() uses 0 for "pass the call on", so a failing fault with code 0 would never show. The
    // check comes before any field changes, so a refused call leaves the earlier arming as it was.
    if ((fault == Fault::FailOnce || fault == Fault::FailFromThenOn) && code == 0)
        throw std::invalid_argument("a failing call needs a code");
    m_fault = fault;
    m_code = code;
    m_armedCall = call;
    // Call numbers are relative to this point. The names in m_names stay, since files opened
    // before the arming may still be in use.
    m_calls = 0;
    // 0 stands for "not reached"; it cannot clash with a real call, as the count is raised before
    // it is compared.
    m_failedCall = 0;
    m_failedCallText.clear();
}

int FaultInjectingFileSystem::enter(const std::string& what, const std::function<void()>& beforeDying)
{
    ++m_calls;
    // Cleared on each call, so lastHostError() asks the wrapped file system again as soon as a
    // call passes.
    m_lastCallFailedHere = false;
    // Runs before the fault is decided, so the hook sees the call that is about to fail, die or
    // stop as well.
    if (beforeCall)
        beforeCall(m_calls, what);
    if (m_fault == Fault::None || m_calls < m_armedCall)
        return 0;
    // Throw strikes at the armed number alone. If another exception is under way at that moment
    // the chance is gone: the call passes and reached() stays false. Throwing out of a destructor
    // during unwinding would end the program through std::terminate.
    if (m_fault == Fault::Throw && (m_calls != m_armedCall || std::uncaught_exceptions() != 0))
        return 0;
    // Only the armed call is recorded, even when later ones are hit too: with FailFromThenOn armed
    // at 3, calls 3, 4 and 5 fail and the text is that of call 3.
    if (m_calls == m_armedCall) {
        m_failedCall = m_calls;
        m_failedCallText = what;
    }
    switch (m_fault) {
    case Fault::None: return 0;
    case Fault::FailOnce:
        m_lastCallFailedHere = m_calls == m_armedCall;
        return m_lastCallFailedHere ? m_code : 0;
    case Fault::FailFromThenOn:
        m_lastCallFailedHere = true;
        return m_code;
    case Fault::Kill:
        // Has to come first, since nothing runs after dieAtOnce().
        if (beforeDying)
            beforeDying();
        dieAtOnce();
    case Fault::Stop:
        // Once resumed, the call is passed on whole.
        stopUntilResumed();
        return 0;
    case Fault::Throw:
        // Leaves enter() and the calling override by exception, so the lines that would forward
        // the call are skipped.
        std::rethrow_exception(thrown ? thrown : std::make_exception_ptr(std::bad_alloc()));
    }
    return 0;
}

std::string FaultInjectingFileSystem::nameOf(Handle h) const
{
    // Handles that open did not record, such as a folder lock, show as "handle 7".
    const auto found = m_names.find(h);
    return found == m_names.end() ? "handle " + std::to_string(h) : found->second;
}

int FaultInjectingFileSystem::open(const std::string& path, OpenMode mode, Handle& handle)
{
    if (const int code = enter(std::string("open(") + modeName(mode) + ") " + baseName(path)))
        return code;
    const int code = ForwardingFileSystem::open(path, mode, handle);
    // Recorded only on success, when the handle means something. The assignment replaces an older
    // name if the host gives the same number again.
    if (code == 0)
        m_names[handle] = baseName(path);
    return code;
}

int FaultInjectingFileSystem::read(Handle h, char* buffer, std::size_t capacity, std::size_t& count)
{
    if (const int code = enter("read " + nameOf(h))) {
        // Keeps a caller from taking a count left over from an earlier read.
        count = 0;
        return code;
    }
    return ForwardingFileSystem::read(h, buffer, capacity, count);
}

int FaultInjectingFileSystem::write(Handle h, const char* data, std::size_t size)
{
    // Rounds down: of 7 bytes 3 are stored, of 1 byte none. enter() runs it before a kill, the
    // branch below after a failure, so the two never both write. Its own result is ignored because
    // the injected fault is what the caller is to see.
    const auto tornHalf = [&] { ForwardingFileSystem::write(h, data, size / 2); };
    if (const int code = enter("write " + std::to_string(size) + " bytes to " + nameOf(h), tornHalf)) {
        tornHalf();
        return code;
    }
    return ForwardingFileSystem::write(h, data, size);
}

int FaultInjectingFileSystem::truncate(Handle h, std::uint64_t size)
{
    if (const int code = enter("truncate " + nameOf(h)))
        return code;
    return ForwardingFileSystem::truncate(h, size);
}

int FaultInjectingFileSystem::stamp(Handle h, Stamp& stamp)
{
    if (const int code = enter("stamp " + nameOf(h)))
        return code;
    return ForwardingFileSystem::stamp(h, stamp);
}

int FaultInjectingFileSystem::flush(Handle h)
{
    if (const int code = enter("flush " + nameOf(h)))
        return code;
    return ForwardingFileSystem::flush(h);
}

int FaultInjectingFileSystem::flushStorage(const std::string& folder)
{
    if (const int code = enter("flushStorage " + folder))
        return code;
    return ForwardingFileSystem::flushStorage(folder);
}

int FaultInjectingFileSystem::startStorageFlush(const std::string& folder, Handle& flusher)
{
    if (const int code = enter("startStorageFlush " + folder))
        return code;
    return ForwardingFileSystem::startStorageFlush(folder, flusher);
}

int FaultInjectingFileSystem::stopStorageFlush(Handle flusher)
{
    m_names.erase(flusher);
    // The flusher is stopped whether or not the call is made to fail, as the
    // host stops it even when it reports a failure.
    const int code = enter("stopStorageFlush");
    const int innerCode = ForwardingFileSystem::stopStorageFlush(flusher);
    // The injected code wins; the wrapped file system's own failure shows only when none was
    // injected.
    return code != 0 ? code : innerCode;
}

int FaultInjectingFileSystem::close(Handle h)
{
    // Taken before the name is erased, or the description would only show the handle's number.
    const std::string name = nameOf(h);
    m_names.erase(h);
    // The handle is released whether or not the close is made to fail, as
    // the host releases it even when its close reports an error.
    const int code = enter("close " + name);
    const int innerCode = ForwardingFileSystem::close(h);
    return code != 0 ? code : innerCode;
}

bool FaultInjectingFileSystem::fileExists(const std::string& path)
{
    if (enter("fileExists " + baseName(path)) != 0)
        return false;
    return ForwardingFileSystem::fileExists(path);
}

int FaultInjectingFileSystem::fileIdentity(const std::string& path, FileIdentity& identity)
{
    if (const int code = enter("fileIdentity " + baseName(path)))
        return code;
    return ForwardingFileSystem::fileIdentity(path, identity);
}

int FaultInjectingFileSystem::listFolder(const std::string& folder, const FolderEntryCall& eachName)
{
    if (const int code = enter("listFolder " + folder))
        return code;
    return ForwardingFileSystem::listFolder(folder, eachName);
}

bool FaultInjectingFileSystem::removeFile(const std::string& path)
{
    if (enter("removeFile " + baseName(path)) != 0)
        return false;
    return ForwardingFileSystem::removeFile(path);
}

int FaultInjectingFileSystem::replaceFile(const std::string& from, const std::string& to)
{
    // Both names go into one description, such as "replaceFile new.toc to _spam.toc", because the
    // call counts as a single step.
    if (const int code = enter("replaceFile " + baseName(from) + " to " + baseName(to)))
        return code;
    return ForwardingFileSystem::replaceFile(from, to);
}

int FaultInjectingFileSystem::moveName(const std::string& from, const std::string& to)
{
    if (const int code = enter("moveName " + baseName(from) + " to " + baseName(to)))
        return code;
    return ForwardingFileSystem::moveName(from, to);
}

int FaultInjectingFileSystem::makeHiddenFolder(const std::string& folder)
{
    if (const int code = enter("makeHiddenFolder " + baseName(folder)))
        return code;
    return ForwardingFileSystem::makeHiddenFolder(folder);
}

int FaultInjectingFileSystem::removeFolder(const std::string& folder)
{
    if (const int code = enter("removeFolder " + baseName(folder)))
        return code;
    return ForwardingFileSystem::removeFolder(folder);
}

int FaultInjectingFileSystem::lockFolder(const std::string& folder, Handle& lock)
{
    if (const int code = enter("lockFolder " + folder))
        return code;
    return ForwardingFileSystem::lockFolder(folder, lock);
}

void FaultInjectingFileSystem::unlockFolder(Handle lock)
{
    // Letting go of a folder reports nothing; a fault here could only kill.
    if (m_fault == Fault::Throw)
        ++m_calls;
    else
        enter("unlockFolder");
    // Any code from enter() is dropped, so the folder is let go under the failing faults too.
    // Under Throw the call is only counted, which keeps the numbers of later calls the same as
    // under other faults; beforeCall does not see it then.
    ForwardingFileSystem::unlockFolder(lock);
}

const std::vector<FaultKind>& campaignFaultKinds()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<FaultKind> kinds = {
        {"OnceDiskFull", FaultInjectingFileSystem::Fault::FailOnce, io_code::kDiskFull},
        {"FromThenOnDeviceError", FaultInjectingFileSystem::Fault::FailFromThenOn, io_code::kHostErrorBase + 5},
    };
    return kinds;
}

}  // namespace corvinel::test
