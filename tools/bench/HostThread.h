#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brovanta::bench
{
// A second thread standing for a host's message thread. A host changes parameters from its own
// threads, loads saved state and calls prepareToPlay on its message thread, and only then does the
// audio thread run the next block, often on another core: the block finds what those calls wrote
// in another core's cache. The benchmark makes the host's calls here while its audio thread waits.
//
// The audio thread waits busy, keeping its core: a thread that sleeps lends its core to other
// programs (and in a virtual machine may wake on another physical core), and the block after it
// would be charged for that rather than for the change. After a while it lets other threads run,
// for a machine with a single core.
class HostThread
{
public:
    HostThread();
    ~HostThread();

    HostThread (const HostThread&) = delete;
    HostThread& operator= (const HostThread&) = delete;

    // Runs the task on the host thread and returns once it has finished (rethrowing what it threw).
    void call (const std::function<void()>& task);

    // Keeps the host thread on one processor core; false where the system does not allow it.
    bool pinToCore (int core);

private:
    void serve();

    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void()>* pending = nullptr;
    bool quitting = false;
    std::atomic<bool> finished { false };
    std::exception_ptr failure; // written before finished is set
    std::thread thread; // last: it starts serving once everything above exists
};

// The processor cores this process may run on (empty where the system does not say).
std::vector<int> coresAvailable();

// Keeps the calling thread on one processor core; false where the system does not allow it.
bool pinCurrentThreadToCore (int core);
} // namespace brovanta::bench
