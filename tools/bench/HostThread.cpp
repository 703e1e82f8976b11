// The benchmark's stand-in for a host's message thread, and keeping threads on their cores.
#include "HostThread.h"

#include <utility>

#if defined(__linux__)
 #include <pthread.h>
 #include <sched.h>
#endif

namespace brovanta::bench
{
namespace
{
// A hint to the processor that the thread is waiting busy.
void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

HostThread::HostThread() : thread ([this] { serve(); })
{
}

HostThread::~HostThread()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quitting = true;
    }

    changed.notify_all();
    thread.join();
}

void HostThread::call (const std::function<void()>& task)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        pending = &task;
        finished.store (false, std::memory_order_relaxed);
    }

    changed.notify_all();

    // Some 20000 pauses last about a millisecond: ample for any of the host's calls when the
    // host thread has a core of its own.
    for (int spins = 0; ! finished.load (std::memory_order_acquire);)
    {
        if (spins < 20000)
        {
            pause();
            ++spins;
        }
        else
        {
            std::this_thread::yield();
        }
    }

    if (failure != nullptr)
        std::rethrow_exception (std::exchange (failure, nullptr));
}

void HostThread::serve()
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        changed.wait (lock, [this] { return quitting || pending != nullptr; });

        if (pending == nullptr)
            return;

        const auto* task = std::exchange (pending, nullptr);
        std::exception_ptr thrown;
        lock.unlock();

        try
        {
            (*task)();
        }
        catch (...)
        {
            thrown = std::current_exception();
        }

        failure = thrown;
        finished.store (true, std::memory_order_release);
        lock.lock();
    }
}

bool HostThread::pinToCore (int core)
{
    bool pinned = false;
    call ([&pinned, core] { pinned = pinCurrentThreadToCore (core); });
    return pinned;
}

std::vector<int> coresAvailable()
{
    std::vector<int> cores;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO (&set);

    if (sched_getaffinity (0, sizeof set, &set) == 0)
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET (static_cast<size_t> (core), &set))
                cores.push_back (core);
#endif
    return cores;
}

bool pinCurrentThreadToCore (int core)
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (static_cast<size_t> (core), &set);
    return pthread_setaffinity_np (pthread_self(), sizeof set, &set) == 0;
#else
    (void) core;
    return false;
#endif
}
} // namespace brovanta::bench
