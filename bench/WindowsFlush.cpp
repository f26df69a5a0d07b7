// What it costs on Windows to have many small files on stable storage, for
// the report files of one run: each way creates `count` files of `size`
// bytes in `folder` and times it.
//
//   windows_flush <folder> <count> <size> <way>
//
// Ways on the system's calls: none (no flush: the floor), close
// (FlushFileBuffers before each close), through (FILE_FLAG_WRITE_THROUGH),
// thread (each file handed at close to a second thread that flushes and
// closes it while the next files are written). Ways through the program's
// own host layer, as the splitter uses it: seam (the background storage
// flush started first, finished last) and seam-close (no background flush:
// each file flushed as it is closed).
#include "textfile/FileSystem.h"
#include "textfile/StorageFlush.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Flushes and closes the handles given to it, in order, on a thread of its own.
class Flusher {
public:
    Flusher() : m_thread([this] { run(); }) {}
    ~Flusher() { finish(); }

    void add(HANDLE file)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(file);
        m_changed.notify_all();
    }

    // Waits until every handle given so far is flushed; false when one failed.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        return m_ok;
    }

private:
    void run()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_done || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const HANDLE file = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            if (!::FlushFileBuffers(file))
                m_ok = false;
            ::CloseHandle(file);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<HANDLE> m_queue;
    bool m_done = false;
    bool m_ok = true;
    std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: windows_flush <folder> <count> <size> <none|close|through|thread|seam|seam-close>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const std::string bytes(static_cast<std::size_t>(std::atoi(argv[3])), 'x');
    const std::string way = argv[4];

    Flusher flusher;
    corvinel::FileSystem& fileSystem = corvinel::systemFileSystem();
    corvinel::StorageFlush storageFlush(fileSystem);
    const bool seam = way.rfind("seam", 0) == 0;
    const auto start = std::chrono::steady_clock::now();
    if (way == "seam")
        storageFlush.start(folder + "\\");
    for (int n = 1; n <= count; ++n) {
        const std::string name = folder + "\\file_" + std::to_string(n) + ".scx";
        if (seam) {
            corvinel::FileSystem::Handle handle = -1;
            if (fileSystem.open(name, corvinel::FileSystem::OpenMode::WriteReplace, handle) != 0 ||
                fileSystem.write(handle, bytes.data(), bytes.size()) != 0 || fileSystem.close(handle) != 0)
                return 1;
            continue;
        }
        const DWORD flags = FILE_ATTRIBUTE_NORMAL | (way == "through" ? FILE_FLAG_WRITE_THROUGH : 0);
        const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, flags, nullptr);
        DWORD put = 0;
        if (file == INVALID_HANDLE_VALUE || !::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr))
            return 1;
        if (way == "thread") {
            flusher.add(file);
            continue;
        }
        if (way == "close" && !::FlushFileBuffers(file))
            return 1;
        ::CloseHandle(file);
    }
    if (way == "seam")
        storageFlush.finish();
    if (seam && fileSystem.flushStorage(folder + "\\") != 0)
        return 1;
    if (!flusher.finish())
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d files of %zu bytes in %.3f s, %.3f ms a file\n", way.c_str(), count, bytes.size(), seconds,
                seconds * 1000 / count);
    return 0;
}
