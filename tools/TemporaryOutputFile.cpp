#include "tools/TemporaryOutputFile.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace quillwave::render
{
namespace
{
// The paths the signal handler deletes. They are written before the file is created and read
// by the handler, which may run on any thread at any moment: each slot is claimed and published
// through a lock-free atomic, and the handler uses only unlink, sigaction and raise.
struct PathSlot
{
    static constexpr size_t capacity = 4096;
    std::array<char, capacity> path{};
    std::atomic<int> state{0};
};

constexpr int slotFree = 0;
constexpr int slotClaimed = 1;
constexpr int slotPublished = 2;
static_assert(std::atomic<int>::is_always_lock_free);

std::array<PathSlot, 4> slots;

constexpr std::array interruptSignals{SIGINT, SIGTERM};

void deleteAndReraise(int signalNumber)
{
    for (auto& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == slotPublished)
            unlink(slot.path.data());

    // SA_RESETHAND restored the default action on entry, so the signal now ends the process as
    // it would have without the handler: at once, or as soon as the handler returns.
    raise(signalNumber);
}

int claimSlot(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= PathSlot::capacity)
        return -1;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto expected = slotFree;
        if (slots[i].state.compare_exchange_strong(expected, slotClaimed))
        {
            std::memcpy(slots[i].path.data(), path.c_str(), path.size() + 1);
            slots[i].state.store(slotPublished, std::memory_order_release);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        slots[static_cast<size_t>(slot)].state.store(slotFree, std::memory_order_release);
}
} // namespace

void deleteTemporaryOutputsOnInterrupt()
{
    struct sigaction action = {};
    action.sa_handler = deleteAndReraise;
    sigemptyset(&action.sa_mask);
    for (const auto signalNumber : interruptSignals)
        sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (const auto signalNumber : interruptSignals)
        sigaction(signalNumber, &action, nullptr);
}

TemporaryOutputFile::TemporaryOutputFile(const juce::File& destination)
    : temporary(destination), slot(claimSlot(temporary.getFile()))
{
}

TemporaryOutputFile::~TemporaryOutputFile()
{
    // Deleted before its path is released, so no moment exists at which the file is there and
    // the handler would not remove it.
    temporary.deleteTemporaryFile();
    releaseSlot(slot);
}

bool TemporaryOutputFile::commit()
{
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace quillwave::render
