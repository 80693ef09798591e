#pragma once

#include <juce_events/juce_events.h>

// The unit tests cannot run the framework's modal dispatch loop (modal loops are off in the
// plug-in's code), so they drive the Linux message queue directly.
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{
/** Delivers the message thread's pending messages for the given time. Call on the message
    thread. */
inline void pumpMessages(int milliseconds)
{
    const auto deadline =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
} // namespace testsupport
