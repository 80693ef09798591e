#pragma once

namespace hosttest
{
/** What the probed thread asked of the heap and of mutexes. */
struct RealtimeCounts
{
    long allocations = 0;
    long deallocations = 0;
    long mutexLocks = 0;
};

/** While a probe lives, the heap calls (malloc and its relatives, operator new and delete) and
    the mutex locks made on the thread that created it are counted.

    The replacements live in this executable, so they also stand in for the calls made inside the
    hosted plug-in: its shared object takes malloc, operator new and pthread_mutex_lock from the
    process's global scope, where this executable comes first. Heap calls made by this
    executable's own code (the test and JUCE's hosting code compiled into it) and by the dynamic
    loader (a new thread's first touch of a module's thread-local variables) are not the
    plug-in's and are not counted; those from the plug-in, the C and C++ runtimes and every other
    library are. Mutex locks are counted from every caller. One probe at a time. */
class RealtimeProbe
{
public:
    RealtimeProbe() noexcept;
    ~RealtimeProbe();

    RealtimeProbe(const RealtimeProbe&) = delete;
    RealtimeProbe& operator=(const RealtimeProbe&) = delete;

    /** The counts since the probe was made or last reset. */
    [[nodiscard]] RealtimeCounts getCounts() const noexcept;
    void reset() noexcept;
};

/** True when the plug-ins this process loads will call the replacements above. */
[[nodiscard]] bool replacementsAreVisibleToPlugins();
} // namespace hosttest
