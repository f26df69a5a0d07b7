#pragma once

#include "textfile/FileSystem.h"
#include "textfile/IoError.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace corvinel {

// The background flushes that a host layer runs (startStorageFlush), by the
// handle that stops each: the one registry of every host. A `Flusher` is the
// host's own worker; its `int stop()` ends the work and gives the first
// failure met. The handles are the registry's own numbers, counted down from
// below kNoHandle: the handle of a file or folder (a descriptor, a HANDLE) is
// never negative, so a flush is never taken for one of them.
template <class Flusher>
class BackgroundFlushes {
public:
    // Keeps a running flush of `folder` and gives the handle that stops it.
    FileSystem::Handle add(const std::string& folder, std::unique_ptr<Flusher> flusher)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const FileSystem::Handle handle = m_nextHandle--;
        m_running.emplace(handle, Running{folder, std::move(flusher)});
        m_count.fetch_add(1, std::memory_order_relaxed);
        return handle;
    }

    // Stops a flush and forgets it, in every case; gives its first failure,
    // or kFileNotOpen when `handle` stands for no running flush.
    int stop(FileSystem::Handle handle)
    {
        std::unique_ptr<Flusher> stopping;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_running.find(handle);
            if (found == m_running.end())
                return io_code::kFileNotOpen;
            stopping = std::move(found->second.flusher);
            m_running.erase(found);
            m_count.fetch_sub(1, std::memory_order_relaxed);
        }
        // Outside the lock: the wait for the worker holds up no other call.
        return stopping->stop();
    }

    // Whether any flush runs, without taking the lock: for a look on every
    // write.
    bool anyRunning() const { return m_count.load(std::memory_order_relaxed) != 0; }

    // Calls `visit(folder, flusher)` for each running flush, under the lock,
    // so that none is stopped while it is visited.
    template <class Visit>
    void forEach(Visit&& visit)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_running)
            visit(entry.second.folder, *entry.second.flusher);
    }

private:
    struct Running {
        std::string folder;
        std::unique_ptr<Flusher> flusher;
    };

    std::mutex m_mutex;
    std::map<FileSystem::Handle, Running> m_running;
    FileSystem::Handle m_nextHandle = FileSystem::kNoHandle - 1;
    std::atomic<int> m_count{0};
};

}  // namespace corvinel
