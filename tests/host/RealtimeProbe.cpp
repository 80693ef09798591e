/*
 * Replaces the process's heap functions and two mutex functions with versions that count calls and
 * then forward them to the real ones. A thread-local flag, switched on by a RealtimeProbe, decides
 * whether a thread is counted at all; for heap calls the return address then decides whether the
 * caller's module counts. The counters are shared by the whole process, which is why probes must
 * not overlap. Code ranges are gathered before the first probe switches counting on.
 */
#include "RealtimeProbe.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// glibc's own allocator, reached under its internal names so the replacements below never
// recurse into themselves.
extern "C"
{
    void* __libc_malloc(std::size_t size);
    void* __libc_calloc(std::size_t count, std::size_t size);
    void* __libc_realloc(void* pointer, std::size_t size);
    void* __libc_memalign(std::size_t alignment, std::size_t size);
    void __libc_free(void* pointer);
}

namespace
{
// Plain zero-initialised thread-local: safe to read from inside malloc at any time.
thread_local bool probing = false;
std::atomic<long> allocations{0};
std::atomic<long> deallocations{0};
std::atomic<long> mutexLocks{0};

/** The executable code of one loaded module. */
struct CodeRange
{
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};

    // The range is half-open. Before set has run both ends are zero and no address matches.
    [[nodiscard]] bool contains(const void* address) const noexcept
    {
        const auto value = reinterpret_cast<std::uintptr_t>(address);
        return value >= start.load() && value < end.load();
    }

    void set(const dl_phdr_info& info) noexcept
    {
        for (int index = 0; index < info.dlpi_phnum; ++index)
        {
            const auto& header = info.dlpi_phdr[index];
            // Only the executable segment holds return addresses. A module loaded at 0x100000 with
            // a segment at 0x2000 of size 0x500 gives the range 0x102000 to 0x102500.
            if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0)
            {
                start = info.dlpi_addr + header.p_vaddr;
                end = info.dlpi_addr + header.p_vaddr + header.p_memsz;
            }
        }
    }
};

// Calls from this executable are the test's and JUCE's hosting code's, which the executable
// compiles in: they are the host's business, not the plug-in's. Calls from the dynamic loader
// make a thread's copy of a module's thread-local variables when the thread first touches them:
// a cost of the new thread, not of the code it runs.
CodeRange hostCode;
CodeRange loaderCode;

int findCodeRanges(dl_phdr_info* info, std::size_t, void*)
{
    // The main program is reported with an empty name. Returning 0 below lets the iteration go on
    // to the next module; any other value would stop it.
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
        hostCode.set(*info);
    else if (std::strstr(info->dlpi_name, "ld-linux") != nullptr)
        loaderCode.set(*info);
    return 0;
}

bool counts(const void* caller) noexcept
{
    // The flag comes first, so threads without a probe skip the address comparisons.
    return probing && !hostCode.contains(caller) && !loaderCode.contains(caller);
}

void countAllocation(const void* caller) noexcept
{
    // Relaxed order is enough, since the counters are plain totals that order no other data.
    if (counts(caller))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void countDeallocation(const void* pointer, const void* caller) noexcept
{
    // Freeing a null pointer releases nothing, so it is not counted.
    if (pointer != nullptr && counts(caller))
        deallocations.fetch_add(1, std::memory_order_relaxed);
}

using LockFunction = int (*)(pthread_mutex_t*);

/** The next definition of a mutex function after this executable's, looked up on first use. */
LockFunction nextDefinition(std::atomic<LockFunction>& cached, const char* name) noexcept
{
    auto function = cached.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT skips this executable's own replacement; a plain lookup would find it and
        // recurse. Two threads may both do the lookup, but they store the same address.
        function = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
        cached.store(function, std::memory_order_release);
    }
    return function;
}

// The caller's address is passed in because it has to be read in the operator itself: read here,
// it would point into this executable and the call would be taken for the host's. Operator new
// must return a non-null pointer even for size 0, so one byte is requested then.
void* allocate(std::size_t size, const void* caller)
{
    countAllocation(caller);
    if (auto* pointer = __libc_malloc(size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t alignment, std::size_t size, const void* caller)
{
    countAllocation(caller);
    if (auto* pointer = __libc_memalign(alignment, size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

// Serves the nothrow forms: failure comes back as null, not as an exception.
void* allocateOrNull(std::size_t alignment, std::size_t size, const void* caller) noexcept
{
    countAllocation(caller);
    return __libc_memalign(alignment, size == 0 ? 1 : size);
}

void release(void* pointer, const void* caller) noexcept
{
    countDeallocation(pointer, caller);
    // glibc frees plain and aligned blocks with the same function, so every form of delete can end
    // here.
    __libc_free(pointer);
}
} // namespace

extern "C"
{
    void* malloc(std::size_t size) noexcept
    {
        countAllocation(__builtin_return_address(0));
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size) noexcept
    {
        countAllocation(__builtin_return_address(0));
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, std::size_t size) noexcept
    {
        // Counted as one allocation and no deallocation, whether the block is new, moved or
        // resized in place.
        countAllocation(__builtin_return_address(0));
        return __libc_realloc(pointer, size);
    }

    void free(void* pointer) noexcept
    {
        countDeallocation(pointer, __builtin_return_address(0));
        __libc_free(pointer);
    }

    void* memalign(std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation(__builtin_return_address(0));
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation(__builtin_return_address(0));
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation(__builtin_return_address(0));
        // The alignment must be a power of two and at least a pointer's size: 32 & 31 is 0 and
        // passes, while 24 & 23 is 16 and is refused. The call has been counted by then even if it
        // is refused.
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        *result = __libc_memalign(alignment, size);
        return *result == nullptr ? ENOMEM : 0;
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        // Constant-initialised, so the first call needs no initialisation guard. Each replacement
        // keeps its own pointer because the two forward to different functions.
        static std::atomic<LockFunction> next{nullptr};
        if (probing)
            mutexLocks.fetch_add(1, std::memory_order_relaxed);
        return nextDefinition(next, "pthread_mutex_lock")(mutex);
    }

    int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
    {
        static std::atomic<LockFunction> next{nullptr};
        // Counts the attempt, whether or not the mutex was free.
        if (probing)
            mutexLocks.fetch_add(1, std::memory_order_relaxed);
        return nextDefinition(next, "pthread_mutex_trylock")(mutex);
    }
}

// Every form of the global operator new and delete, counted by the caller of the operator.
void* operator new(std::size_t size)
{
    return allocate(size, __builtin_return_address(0));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Without an explicit alignment the block must suit any fundamental type, hence max_align_t.
    return allocateOrNull(alignof(std::max_align_t), size, __builtin_return_address(0));
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned((std::size_t)alignment, size, __builtin_return_address(0));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull((std::size_t)alignment, size, __builtin_return_address(0));
}

void operator delete(void* pointer) noexcept
{
    release(pointer, __builtin_return_address(0));
}

// The size is ignored, here and in the other sized forms, because the allocator knows each block's
// size itself.
void operator delete(void* pointer, std::size_t) noexcept
{
    release(pointer, __builtin_return_address(0));
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    release(pointer, __builtin_return_address(0));
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    release(pointer, __builtin_return_address(0));
}

void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    release(pointer, __builtin_return_address(0));
}

void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(pointer, __builtin_return_address(0));
}

// The array forms are defined too, although the library's defaults would forward to the
// single-object ones. The return address would then lie in the C++ runtime, and the host's own
// array allocations would be counted.
void* operator new[](std::size_t size)
{
    return allocate(size, __builtin_return_address(0));
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(alignof(std::max_align_t), size, __builtin_return_address(0));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned((std::size_t)alignment, size, __builtin_return_address(0));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull((std::size_t)alignment, size, __builtin_return_address(0));
}

void operator delete[](void* pointer) noexcept
{
    release(pointer, __builtin_return_address(0));
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    release(pointer, __builtin_return_address(0));
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    release(pointer, __builtin_return_address(0));
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    release(pointer, __builtin_return_address(0));
}

void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    release(pointer, __builtin_return_address(0));
}

void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(pointer, __builtin_return_address(0));
}

namespace hosttest
{
RealtimeProbe::RealtimeProbe() noexcept
{
    // An end of zero means the ranges have not been read yet; later probes reuse them.
    if (hostCode.end.load() == 0)
        dl_iterate_phdr(findCodeRanges, nullptr);
    reset();
    // Comes last, so that nothing done while setting up is counted.
    probing = true;
}

RealtimeProbe::~RealtimeProbe()
{
    // The flag is thread-local, so the probe must be destroyed on the thread that made it;
    // elsewhere that thread would go on being counted.
    probing = false;
}

RealtimeCounts RealtimeProbe::getCounts() const noexcept
{
    // The three loads are separate, but only the probed thread adds to the counters, so a call
    // from that thread gets a consistent set.
    return {allocations.load(), deallocations.load(), mutexLocks.load()};
}

void RealtimeProbe::reset() noexcept
{
    allocations = 0;
    deallocations = 0;
    mutexLocks = 0;
}

bool replacementsAreVisibleToPlugins()
{
    // A plug-in's undefined symbols bind to the first definition in the global scope; these
    // lookups walk that same scope.
    using NewFunction = void* (*)(std::size_t);
    // The cast picks the plain single-argument overload out of the many forms of operator new; the
    // lookup below asks for the same one by its mangled name. One function of each kind stands for
    // its group.
    const auto* ownNew = reinterpret_cast<void*>(static_cast<NewFunction>(&::operator new));
    const auto* ownMalloc = reinterpret_cast<void*>(&::malloc);
    const auto* ownLock = reinterpret_cast<void*>(&::pthread_mutex_lock);
    return dlsym(RTLD_DEFAULT, "_Znwm") == ownNew && dlsym(RTLD_DEFAULT, "malloc") == ownMalloc &&
           dlsym(RTLD_DEFAULT, "pthread_mutex_lock") == ownLock;
}
} // namespace hosttest
