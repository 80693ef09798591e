/*
 * Replaces the global allocation functions and pthread_mutex_lock for the test program, so that a
 * test can count what its own thread does while a RealtimeGuard lives. Each counting replacement
 * adds to a per-thread counter when that thread's flag is set, then hands the work to the C
 * library. The guard raises the flag and reports how far the counters have grown since its start.
 * Releasing memory is not counted.
 */
#include "RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool watching = false;
thread_local long allocationCount = 0;
thread_local long lockCount = 0;

void* allocate(std::size_t size)
{
    if (watching)
        ++allocationCount;
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (watching)
        ++allocationCount;
    const auto align = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment: 40 bytes at 32 become 71 / 32 * 32 =
    // 64.
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

using MutexLock = int (*)(pthread_mutex_t*);

MutexLock realMutexLock()
{
    // RTLD_NEXT skips this program's own definition below; finding that one instead would make it
    // call itself without end.
    static const auto real = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}

// Resolve the real function before any test starts watching.
const MutexLock resolvedAtLoad = realMutexLock();
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (watching)
        ++lockCount;
    // A mutex locked during static initialisation can come before resolvedAtLoad is set; it is
    // still null then, so the lookup runs here.
    return (resolvedAtLoad != nullptr ? resolvedAtLoad : realMutexLock())(mutex);
}

namespace testsupport
{
RealtimeGuard::RealtimeGuard() noexcept
    : allocationsAtStart(allocationCount), locksAtStart(lockCount)
{
    watching = true;
}

RealtimeGuard::~RealtimeGuard()
{
    watching = false;
}

// Call this on the guard's own thread, since another thread would read its own counter.
long RealtimeGuard::allocations() const noexcept
{
    return allocationCount - allocationsAtStart;
}

long RealtimeGuard::locks() const noexcept
{
    return lockCount - locksAtStart;
}
} // namespace testsupport
