// The interposer: this library's definitions of the C library's functions come first in the
// process's symbol lookup, so every caller reaches them; each notes the call when its thread is
// inside a marked process call, then does what the C library does. Allocation goes straight to
// glibc's own allocator (__libc_malloc and kin); everything else to the next definition, found
// once when the library loads, so that nothing here allocates or looks anything up on an audio
// thread. What it notes lives in a fixed store: the guard itself never allocates while it records.
#include "RealtimeGuard.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
}

namespace brovanta::realtime
{
namespace
{
// How deep this thread is inside marked process calls, and whether it is inside the guard itself.
thread_local int processCallDepth __attribute__ ((tls_model ("initial-exec"))) = 0;
thread_local int insideGuard __attribute__ ((tls_model ("initial-exec"))) = 0;

// Each different call (what was called, from where) is kept once, with how often it was made: a
// call in every block of a session is made millions of times.
constexpr size_t storeSize = 4096;
// Only the innermost 48 return addresses are captured. Deeper frames are lost, both from the key
// and from the report.
constexpr int maxFrames = 48;

// One slot of an open-addressed table. All fields other than count are written under storeBusy
// before key is set, and a nonzero key means the slot is in use.
struct StoredCall
{
    std::atomic<uint64_t> key{ 0 }; // 0: free
    Breach breach;
    const char* function;
    int frames;
    void* addresses[maxFrames];
    std::atomic<size_t> count{ 0 };
};

// The table has a fixed size, so recording never allocates. A call's first probe is at its key
// modulo storeSize.
StoredCall store[storeSize];
std::atomic_flag storeBusy = ATOMIC_FLAG_INIT;
// note tests this first, so a call made while recording is off costs a single load.
std::atomic<bool> recording{ false };
// Counts notes that found every slot taken by other calls.
std::atomic<size_t> callsNotKept{ 0 };
std::atomic<size_t> processCallsMarked{ 0 };

// Mixes the breach, the function name's pointer (shifted so that it does not overlap the breach's
// bits) and each return address. Each address is xor'ed in, then the hash is multiplied. The same
// function called from the same stack always gives the same key.
uint64_t keyOf (Breach breach, const char* function, void* const* addresses, int frames)
{
    uint64_t hash = 1469598103934665603ull ^ (uint64_t) breach ^ ((uint64_t) (uintptr_t) function << 8);

    for (int i = 0; i < frames; ++i)
        hash = (hash ^ (uint64_t) (uintptr_t) addresses[i]) * 1099511628211ull;

    // 0 marks a free slot, so a hash of 0 becomes 1.
    return hash == 0 ? 1 : hash;
}

void note (Breach breach, const char* function) noexcept
{
    // Only threads inside a marked process call, not already inside the guard, record, and only
    // while recording is on.
    if (processCallDepth == 0 || insideGuard != 0 || ! recording.load (std::memory_order_relaxed))
        return;

    // Set before backtrace runs, so that anything backtrace or the store's update calls returns
    // from note at once.
    insideGuard = 1;
    void* addresses[maxFrames];
    const auto frames = backtrace (addresses, maxFrames);
    const auto key = keyOf (breach, function, addresses, frames);

    // acquire pairs with the release in clear below, so a thread sees the slot fields the previous
    // holder wrote.
    while (storeBusy.test_and_set (std::memory_order_acquire))
        ;

    bool kept = false;

    // Linear probing: key 8197 starts at slot 8197 % 4096 = 5, then tries 6, 7 and onward,
    // wrapping around, for at most all 4096 slots.
    for (size_t probe = 0; probe < storeSize && ! kept; ++probe)
    {
        auto& slot = store[(key + probe) % storeSize];
        const auto slotKey = slot.key.load (std::memory_order_relaxed);

        if (slotKey == key)
        {
            // The same call seen again only raises its count.
            ++slot.count;
            kept = true;
        }
        else if (slotKey == 0)
        {
            slot.breach = breach;
            slot.function = function;
            slot.frames = frames;
            std::copy (addresses, addresses + frames, slot.addresses);
            slot.count = 1;
            // The key is written last, after the slot's other fields.
            slot.key.store (key, std::memory_order_relaxed);
            kept = true;
        }
    }

    storeBusy.clear (std::memory_order_release);

    if (! kept)
        ++callsNotKept;

    insideGuard = 0;
}

// The next definition of a C library function, found once when this library loads.
template <typename Function>
Function next (const char* name, const char* version = nullptr)
{
    // RTLD_NEXT finds the definition after this library's, normally the C library's. A version
    // string requests that exact symbol version, and the unversioned lookup is the fallback.
    void* found = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;

    if (found == nullptr)
        found = dlsym (RTLD_NEXT, name);

    return reinterpret_cast<Function> (found);
}

// Each member is filled by one lookup when the object is built. A function that is not found is
// left null.
struct NextDefinitions
{
    int (*open) (const char*, int, ...) = next<decltype (open)> ("open");
    int (*open64) (const char*, int, ...) = next<decltype (open64)> ("open64");
    int (*openat) (int, const char*, int, ...) = next<decltype (openat)> ("openat");
    ssize_t (*read) (int, void*, size_t) = next<decltype (read)> ("read");
    ssize_t (*write) (int, const void*, size_t) = next<decltype (write)> ("write");
    FILE* (*fopen) (const char*, const char*) = next<decltype (fopen)> ("fopen");
    FILE* (*fopen64) (const char*, const char*) = next<decltype (fopen64)> ("fopen64");
    int (*vfprintf) (FILE*, const char*, va_list) = next<decltype (vfprintf)> ("vfprintf");
    int (*vfprintfChecked) (FILE*, int, const char*, va_list) = next<decltype (vfprintfChecked)> ("__vfprintf_chk");
    int (*puts) (const char*) = next<decltype (puts)> ("puts");
    int (*fputs) (const char*, FILE*) = next<decltype (fputs)> ("fputs");
    size_t (*fwrite) (const void*, size_t, size_t, FILE*) = next<decltype (fwrite)> ("fwrite");
    int (*nanosleep) (const timespec*, timespec*) = next<decltype (nanosleep)> ("nanosleep");
    int (*clockNanosleep) (clockid_t, int, const timespec*, timespec*) = next<decltype (clockNanosleep)> ("clock_nanosleep");
    int (*usleep) (useconds_t) = next<decltype (usleep)> ("usleep");
    unsigned (*sleep) (unsigned) = next<decltype (sleep)> ("sleep");
    int (*condWait) (pthread_cond_t*, pthread_mutex_t*) = next<decltype (condWait)> ("pthread_cond_wait", "GLIBC_2.3.2");
    int (*condTimedWait) (pthread_cond_t*, pthread_mutex_t*, const timespec*) = next<decltype (condTimedWait)> ("pthread_cond_timedwait", "GLIBC_2.3.2");
    int (*semWait) (sem_t*) = next<decltype (semWait)> ("sem_wait");
    int (*semTimedWait) (sem_t*, const timespec*) = next<decltype (semTimedWait)> ("sem_timedwait");
    int (*mutexLock) (pthread_mutex_t*) = next<decltype (mutexLock)> ("pthread_mutex_lock");
};

// A function-local static is built once, on the first call; C++ makes that first build safe across
// threads.
const NextDefinitions& nextDefinitions()
{
    static const NextDefinitions definitions;
    return definitions;
}

// Looked up while the library loads, before any thread can be inside a process call; backtrace()
// loads its unwinder on first use, which allocates, so that first use happens here too.
[[maybe_unused]] const bool preparedAtLoad = []
{
    nextDefinitions();
    void* frames[2];
    backtrace (frames, 2);
    return true;
}();

// open's mode argument is there only when the flags create a file.
bool takesMode (int flags)
{
    // O_TMPFILE shares bits with O_DIRECTORY, so all of its bits must be set; flags with only
    // O_DIRECTORY take no mode.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Declares `mode`: the mode argument of an open call whose last named argument is `flags`.
#define BROVANTA_READ_OPEN_MODE(flags, mode)             \
    mode_t mode = 0;                                     \
    if (takesMode (flags))                               \
    {                                                    \
        va_list arguments;                               \
        va_start (arguments, flags);                     \
        mode = (mode_t) va_arg (arguments, int);         \
        va_end (arguments);                              \
    }
} // namespace

const char* nameOf (Breach breach)
{
    switch (breach)
    {
    case Breach::allocation:
        return "allocation";
    case Breach::release:
        return "release";
    case Breach::fileOrStream:
        return "file or stream I/O";
    case Breach::waiting:
        return "sleeping or waiting";
    case Breach::lock:
        return "mutex lock";
    }

    // Reached only for a value outside the enum.
    return "?";
}

ScopedProcessCall::ScopedProcessCall() noexcept
{
    // Marks may nest. Each construction, nested ones included, adds one to the count of marked
    // calls.
    ++processCallDepth;
    processCallsMarked.fetch_add (1, std::memory_order_relaxed);
}

ScopedProcessCall::~ScopedProcessCall() noexcept
{
    // Noting stops on this thread when the depth returns to 0.
    --processCallDepth;
}

bool isActive()
{
    // True when the process's first definitions of malloc and pthread_mutex_lock are the ones this
    // file's code refers to.
    return dlsym (RTLD_DEFAULT, "malloc") == reinterpret_cast<void*> (&::malloc) && dlsym (RTLD_DEFAULT, "pthread_mutex_lock") == reinterpret_cast<void*> (&::pthread_mutex_lock);
}

void startRecording()
{
    // Turned off first, so that no note writes a slot while the slots are being cleared. The slots
    // are cleared without storeBusy, which is why this must not run during a process call.
    recording = false;

    for (auto& slot : store)
    {
        slot.key = 0;
        slot.count = 0;
    }

    callsNotKept = 0;
    processCallsMarked = 0;
    recording = true;
}

Recording stopRecording()
{
    recording = false;

    // The frames of this library (the note and the stand-in function) are not the caller's.
    Dl_info self{};
    dladdr (reinterpret_cast<void*> (&note), &self);

    Recording result;
    result.callsNotKept = callsNotKept.load();
    result.processCalls = processCallsMarked.load();

    // Calls come out in slot order, not in the order they were made.
    for (const auto& slot : store)
    {
        if (slot.key.load() == 0)
            continue;

        Call call{ slot.breach, slot.function, {}, slot.count.load() };

        for (int frame = 0; frame < slot.frames; ++frame)
        {
            Dl_info info{};
            // Frames in this library are skipped. Frames that dladdr cannot place are kept.
            if (dladdr (slot.addresses[frame], &info) != 0 && info.dli_fbase == self.dli_fbase)
                continue;

            call.backtrace.push_back (slot.addresses[frame]);
        }

        result.calls.push_back (std::move (call));
    }

    return result;
}
} // namespace brovanta::realtime

//==============================================================================
// The stand-ins.

using brovanta::realtime::Breach;
using brovanta::realtime::nextDefinitions;
using brovanta::realtime::note;
using brovanta::realtime::takesMode;

extern "C"
{
    void* malloc (size_t size) noexcept
    {
        note (Breach::allocation, "malloc");
        // note comes before the real allocation; the allocation inside backtrace is stopped by
        // insideGuard.
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        note (Breach::allocation, "calloc");
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size) noexcept
    {
        note (Breach::allocation, "realloc");
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer) noexcept
    {
        // Releasing nothing does nothing, on any thread.
        if (pointer != nullptr)
            note (Breach::release, "free");

        // Freeing null is passed through, since releasing nothing does nothing.
        __libc_free (pointer);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        note (Breach::allocation, "memalign");
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        note (Breach::allocation, "aligned_alloc");
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        note (Breach::allocation, "posix_memalign");

        // The note is made before the check. An alignment of 24 fails the power-of-two test (24 &
        // 23 = 16), and on a 64-bit target 4 fails 4 % 8; either returns EINVAL.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* memory = __libc_memalign (alignment, size);

        // A null result for size 0 counts as success, and null is stored in *result.
        if (memory == nullptr && size != 0)
            return ENOMEM;

        *result = memory;
        return 0;
    }

    int open (const char* path, int flags, ...)
    {
        note (Breach::fileOrStream, "open");
        // mode stays 0 unless the flags create a file; open ignores it otherwise.
        BROVANTA_READ_OPEN_MODE (flags, mode)
        return nextDefinitions().open (path, flags, mode);
    }

    int open64 (const char* path, int flags, ...)
    {
        note (Breach::fileOrStream, "open64");
        BROVANTA_READ_OPEN_MODE (flags, mode)
        return nextDefinitions().open64 (path, flags, mode);
    }

    int openat (int folder, const char* path, int flags, ...)
    {
        note (Breach::fileOrStream, "openat");
        BROVANTA_READ_OPEN_MODE (flags, mode)
        return nextDefinitions().openat (folder, path, flags, mode);
    }

    ssize_t read (int file, void* buffer, size_t size)
    {
        note (Breach::fileOrStream, "read");
        return nextDefinitions().read (file, buffer, size);
    }

    ssize_t write (int file, const void* buffer, size_t size)
    {
        note (Breach::fileOrStream, "write");
        return nextDefinitions().write (file, buffer, size);
    }

    FILE* fopen (const char* path, const char* mode)
    {
        note (Breach::fileOrStream, "fopen");
        return nextDefinitions().fopen (path, mode);
    }

    FILE* fopen64 (const char* path, const char* mode)
    {
        note (Breach::fileOrStream, "fopen64");
        return nextDefinitions().fopen64 (path, mode);
    }

    int printf (const char* format, ...)
    {
        note (Breach::fileOrStream, "printf");
        va_list arguments;
        va_start (arguments, format);
        const auto result = nextDefinitions().vfprintf (stdout, format, arguments);
        va_end (arguments);
        return result;
    }

    int fprintf (FILE* stream, const char* format, ...)
    {
        note (Breach::fileOrStream, "fprintf");
        va_list arguments;
        va_start (arguments, format);
        const auto result = nextDefinitions().vfprintf (stream, format, arguments);
        va_end (arguments);
        return result;
    }

    int vprintf (const char* format, va_list arguments)
    {
        note (Breach::fileOrStream, "vprintf");
        return nextDefinitions().vfprintf (stdout, format, arguments);
    }

    int vfprintf (FILE* stream, const char* format, va_list arguments)
    {
        note (Breach::fileOrStream, "vfprintf");
        return nextDefinitions().vfprintf (stream, format, arguments);
    }

    // What printf and fprintf become in code built with _FORTIFY_SOURCE.
    int __printf_chk (int flag, const char* format, ...)
    {
        note (Breach::fileOrStream, "printf");
        va_list arguments;
        va_start (arguments, format);
        // The fortify flag is passed on as received.
        const auto result = nextDefinitions().vfprintfChecked (stdout, flag, format, arguments);
        va_end (arguments);
        return result;
    }

    int __fprintf_chk (FILE* stream, int flag, const char* format, ...)
    {
        note (Breach::fileOrStream, "fprintf");
        va_list arguments;
        va_start (arguments, format);
        const auto result = nextDefinitions().vfprintfChecked (stream, flag, format, arguments);
        va_end (arguments);
        return result;
    }

    int __vfprintf_chk (FILE* stream, int flag, const char* format, va_list arguments)
    {
        note (Breach::fileOrStream, "vfprintf");
        return nextDefinitions().vfprintfChecked (stream, flag, format, arguments);
    }

    int puts (const char* text)
    {
        note (Breach::fileOrStream, "puts");
        return nextDefinitions().puts (text);
    }

    int fputs (const char* text, FILE* stream)
    {
        note (Breach::fileOrStream, "fputs");
        return nextDefinitions().fputs (text, stream);
    }

    size_t fwrite (const void* data, size_t size, size_t count, FILE* stream)
    {
        note (Breach::fileOrStream, "fwrite");
        return nextDefinitions().fwrite (data, size, count, stream);
    }

    int nanosleep (const timespec* duration, timespec* remaining)
    {
        note (Breach::waiting, "nanosleep");
        return nextDefinitions().nanosleep (duration, remaining);
    }

    int clock_nanosleep (clockid_t clock, int flags, const timespec* duration, timespec* remaining)
    {
        note (Breach::waiting, "clock_nanosleep");
        return nextDefinitions().clockNanosleep (clock, flags, duration, remaining);
    }

    int usleep (useconds_t microseconds)
    {
        note (Breach::waiting, "usleep");
        return nextDefinitions().usleep (microseconds);
    }

    unsigned sleep (unsigned seconds)
    {
        note (Breach::waiting, "sleep");
        return nextDefinitions().sleep (seconds);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        note (Breach::waiting, "pthread_cond_wait");
        // Only the call is noted; whether it actually blocks is not checked.
        return nextDefinitions().condWait (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* deadline)
    {
        note (Breach::waiting, "pthread_cond_timedwait");
        return nextDefinitions().condTimedWait (condition, mutex, deadline);
    }

    int sem_wait (sem_t* semaphore)
    {
        note (Breach::waiting, "sem_wait");
        return nextDefinitions().semWait (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* deadline)
    {
        note (Breach::waiting, "sem_timedwait");
        return nextDefinitions().semTimedWait (semaphore, deadline);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        note (Breach::lock, "pthread_mutex_lock");
        // Noted before locking, whether or not the mutex is free.
        return nextDefinitions().mutexLock (mutex);
    }
}
