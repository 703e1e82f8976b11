#pragma once

// The audio thread's rules as a check: a library that stands in front of the C library's
// allocation, file and stream, sleeping and waiting, and mutex functions in the test process, and
// records every call made by a thread while that thread is inside a plug-in's process call, with
// the call's backtrace. Tests mark the process call with ScopedProcessCall, drive a session, and
// then read what was recorded. Nothing is recorded outside a marked call, so the rest of the test
// program runs as usual.
//
// The library must come before the C library in the program's link order (a test program links
// it directly), so that its functions are the ones every later library, the dlopen'ed plug-in
// included, calls.
#include <cstddef>
#include <string>
#include <vector>

namespace brovanta::realtime
{
// What a recorded call does that the audio thread must not.
enum class Breach
{
    allocation,   // malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign (operator new)
    release,      // free (operator delete)
    fileOrStream, // open, read, write, fopen, the printf family, puts, fputs, fwrite
    waiting,      // nanosleep, usleep, sleep, pthread_cond_wait, sem_wait and their timed forms
    lock          // pthread_mutex_lock
};

const char* nameOf (Breach breach);

// One call recorded on a thread inside a process call: each different call (function and
// backtrace) once, with how many times it was made.
struct Call
{
    Breach breach;
    const char* function;         // the C library function that was called, e.g. "malloc"
    std::vector<void*> backtrace; // return addresses, innermost first, this library's own frames left out
    size_t times = 1;
};

// While one lives, the calling thread counts as inside a plug-in's process call. Allocation-free,
// lock-free: it may be created on an audio thread.
class ScopedProcessCall
{
public:
    ScopedProcessCall() noexcept;
    ~ScopedProcessCall() noexcept;

    ScopedProcessCall (const ScopedProcessCall&) = delete;
    ScopedProcessCall& operator= (const ScopedProcessCall&) = delete;
};

// True when this library's functions are the ones the process calls (it was linked early enough).
bool isActive();

// Forgets what was recorded and records from now on. Call it outside any process call.
void startRecording();

// Stops recording and returns the calls recorded since startRecording(), and how many process
// calls were marked meanwhile. Different calls beyond the library's fixed store (4096) are
// counted, not kept.
struct Recording
{
    std::vector<Call> calls;
    size_t callsNotKept = 0;
    size_t processCalls = 0;
};

Recording stopRecording();

// One frame of a backtrace, resolved: the function (demangled, from the binary's symbol table, so
// that hidden functions of a plug-in have names too) and the binary it lies in.
struct Frame
{
    void* address = nullptr;
    std::string function; // "?" when unknown
    std::string binary;   // full path of the shared object or program, links resolved
};

std::vector<Frame> resolve (const std::vector<void*>& backtrace);

// A backtrace as text, one frame a line, for a test's failure message.
std::string describe (const std::vector<Frame>& frames);
} // namespace brovanta::realtime
