#pragma once

namespace testsupport
{
/** While alive, counts the heap allocations and mutex locks made by the thread that created it.
    The counting operator new and pthread_mutex_lock are replaced for the whole test program. */
class RealtimeGuard
{
public:
    RealtimeGuard() noexcept;
    ~RealtimeGuard();

    RealtimeGuard(const RealtimeGuard&) = delete;
    RealtimeGuard& operator=(const RealtimeGuard&) = delete;

    [[nodiscard]] long allocations() const noexcept;
    [[nodiscard]] long locks() const noexcept;

private:
    long allocationsAtStart;
    long locksAtStart;
};
} // namespace testsupport
