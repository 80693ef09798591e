#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

// The one message loop of every test program. The unit tests cannot run the framework's modal
// dispatch loop (modal loops are off in the plug-in's code), so all tests drive the message queue
// directly, one message at a time.
namespace juce
{
// Not public API: the framework's message loop calls this function of juce_events (JUCE 7.0.5
// defines it in native/juce_linux_Messaging.cpp and declares it, as here, in
// messages/juce_MessageManager.cpp). Delivers one pending message, or returns false at once when
// none is pending and it was asked not to wait.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace testloop
{
/** Delivers the message thread's pending messages until the condition holds or the time is up;
    returns the condition's last answer. Call it on the message thread. */
inline bool runUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 2000)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Delivers every message that arrives within the given time. */
inline void runFor(int milliseconds)
{
    runUntil([] { return false; }, milliseconds);
}
} // namespace testloop
