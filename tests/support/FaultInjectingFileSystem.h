#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace corvinel::test {

// Passes every call to another FileSystem, numbers the calls from 1 and makes
// a chosen one go wrong: fail with a code (that call alone, or that call and
// every later one), kill the process at that moment as a crash would, or stop
// it there so that another process can look at the disk as a power cut would
// leave it.
//
// A failing call does nothing, except a failing write, which stores the first
// half of its bytes before it fails, as a disk filling up in mid-write would;
// a kill at a write stores that half and then dies. A failing existence test
// answers "no such file" and a failing deletion deletes nothing, since those
// two calls report no code.
class FaultInjectingFileSystem : public ForwardingFileSystem {
public:
    enum class Fault {
        None,
        FailOnce,       // the chosen call fails, the others work
        FailFromThenOn, // the chosen call and every later one fail
        Kill,           // the process dies by SIGKILL at the chosen call
        // The process stops before the chosen call, and before every later
        // one, until its parent lets it go on or ends it: on POSIX systems
        // by SIGSTOP (SIGCONT goes on); on Windows it writes the line
        // "stopped" to its standard output and waits for a line on its
        // standard input (at its end it waits for ever). No call is torn.
        Stop,
        // The chosen call does nothing and throws `thrown` (std::bad_alloc
        // unless set), as a failure of the program inside it would, in
        // place of failing with a code: not while an exception is already
        // on its way (a destructor's call), nor when letting go of a
        // folder, which is made from a destructor, where nothing may
        // leave.
        Throw,
    };

    explicit FaultInjectingFileSystem(FileSystem& inner = systemFileSystem()) : ForwardingFileSystem(inner) {}

    // Arms the fault for call number `call` (from 1) and starts counting anew.
    void injectAt(std::uint64_t call, Fault fault, int code = 0);
    // What Fault::Throw throws; null: std::bad_alloc.
    std::exception_ptr thrown;

    // Called before every call with its number and a description such as
    // "open(WriteReplace) _spamcop_1.scx" or "write 7 bytes to _spam.toc".
    std::function<void(std::uint64_t call, const std::string& what)> beforeCall;

    // Calls made since injectAt (or since construction).
    std::uint64_t calls() const { return m_calls; }
    // Whether the armed call was reached.
    bool reached() const { return m_failedCall != 0; }
    // The description of the armed call once reached, for messages.
    const std::string& failedCallText() const { return m_failedCallText; }
    bool failedCallWasExistenceTest() const { return m_failedCallText.rfind("fileExists", 0) == 0; }

    int open(const std::string& path, OpenMode mode, Handle& handle) override;
    int read(Handle h, char* buffer, std::size_t capacity, std::size_t& count) override;
    int write(Handle h, const char* data, std::size_t size) override;
    int truncate(Handle h, std::uint64_t size) override;
    int stamp(Handle h, Stamp& stamp) override;
    int flush(Handle h) override;
    int flushStorage(const std::string& folder) override;
    int startStorageFlush(const std::string& folder, Handle& flusher) override;
    int stopStorageFlush(Handle flusher) override;
    int close(Handle h) override;
    bool fileExists(const std::string& path) override;
    int fileIdentity(const std::string& path, FileIdentity& identity) override;
    int listFolder(const std::string& folder, const FolderEntryCall& eachName) override;
    bool removeFile(const std::string& path) override;
    int replaceFile(const std::string& from, const std::string& to) override;
    int moveName(const std::string& from, const std::string& to) override;
    int makeHiddenFolder(const std::string& folder) override;
    int removeFolder(const std::string& folder) override;
    int lockFolder(const std::string& folder, Handle& lock) override;
    void unlockFolder(Handle lock) override;
    // 0 after a failure made here: the host said nothing.
    int lastHostError() const override { return m_lastCallFailedHere ? 0 : ForwardingFileSystem::lastHostError(); }

private:
    // Counts the call; returns the code it must fail with, or 0 to pass it on.
    // `beforeDying` runs just before a kill (the torn half of a write).
    int enter(const std::string& what, const std::function<void()>& beforeDying = {});
    std::string nameOf(Handle h) const;

    Fault m_fault = Fault::None;
    int m_code = 0;
    bool m_lastCallFailedHere = false;
    std::uint64_t m_armedCall = 0;
    std::uint64_t m_calls = 0;
    std::uint64_t m_failedCall = 0;
    std::string m_failedCallText;
    std::map<Handle, std::string> m_names;
};

// A way for the chosen call of a campaign to go wrong, with its code.
struct FaultKind {
    const char* name;
    FaultInjectingFileSystem::Fault fault;
    int code;
    friend void PrintTo(const FaultKind& k, std::ostream* out) { *out << k.name; }
};

// The two kinds every campaign tries: a disk that fills up for one call (its
// write torn in half), and a device that fails from one call on (EIO: "I/O
// error 1005.").
const std::vector<FaultKind>& campaignFaultKinds();

}  // namespace corvinel::test
