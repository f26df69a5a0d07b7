#pragma once

#include "textfile/ForwardingFileSystem.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace corvinel::test {

// Passes every call to another FileSystem, but holds the thread that makes a
// chosen call before it, as a slow disk would, until the test lets it go on;
// then, if asked, at another call. The window's thread goes on meanwhile.
class HeldFileSystem : public ForwardingFileSystem {
public:
    enum class Call { Open, RemoveFile, FlushStorage };

    using ForwardingFileSystem::ForwardingFileSystem;

    // The next `call` of `path` (of any name when empty) holds its thread
    // until release(); may be asked while a thread is held at another.
    void holdAt(Call call, std::string path = {});
    // Whether a thread is held now.
    bool held();
    // Lets the held thread go on.
    void release();

    int open(const std::string& path, OpenMode mode, Handle& handle) override;
    bool removeFile(const std::string& path) override;
    int flushStorage(const std::string& folder) override;

private:
    void holdIfChosen(Call call, const std::string& path);

    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_armed = false;
    Call m_call = Call::Open;
    std::string m_path;
    bool m_held = false;
};

}  // namespace corvinel::test
