/*
 * Blocks a thread inside a chosen call until another thread calls release(). The overrides pass
 * through holdIfChosen before forwarding, and one mutex guards the state they share with holdAt,
 * held and release.
 */
#include "HeldFileSystem.h"

#include <utility>

namespace corvinel::test {

void HeldFileSystem::holdAt(Call call, std::string path)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = true;
    m_call = call;
    m_path = std::move(path);
}

bool HeldFileSystem::held()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

void HeldFileSystem::release()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_held = false;
    m_released.notify_all();
}

void HeldFileSystem::holdIfChosen(Call call, const std::string& path)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_armed || call != m_call || (!m_path.empty() && path != m_path))
        return;
    // Disarmed before the wait, so one holdAt holds one call, and a holdAt made meanwhile arms the
    // next.
    m_armed = false;
    m_held = true;
    // Waiting gives up the mutex, which lets held() and release() in.
    m_released.wait(lock, [this] { return !m_held; });
}

int HeldFileSystem::open(const std::string& path, OpenMode mode, Handle& handle)
{
    holdIfChosen(Call::Open, path);
    return ForwardingFileSystem::open(path, mode, handle);
}

bool HeldFileSystem::removeFile(const std::string& path)
{
    holdIfChosen(Call::RemoveFile, path);
    return ForwardingFileSystem::removeFile(path);
}

int HeldFileSystem::flushStorage(const std::string& folder)
{
    holdIfChosen(Call::FlushStorage, folder);
    return ForwardingFileSystem::flushStorage(folder);
}

}  // namespace corvinel::test
