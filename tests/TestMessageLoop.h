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
/** The longest a test waits for something that should happen. Only a failing test waits this
    long, so it is generous: a busy machine may take seconds for what a quiet one does at once. */
constexpr int defaultTimeoutMilliseconds = 30000;

/** Delivers the message thread's messages until the condition holds or the time is up; returns
    the condition's last answer. Call it on the message thread. */
inline bool runUntil(const std::function<bool()>& condition,
                     int timeoutMilliseconds = defaultTimeoutMilliseconds)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Delivers every message that is already pending, and those they post in turn, until none is
    left. For checks that something did not happen: whatever was posted before the call has been
    delivered when it returns, however slow the machine. */
inline void deliverPendingMessages()
{
    // A bound, in case something keeps posting for ever.
    for (int delivered = 0; delivered < 100000; ++delivered)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            return;
}

/** Keeps the message thread turning for a while, while other threads do the work under test.
    Never a wait before a check: wait for the condition itself with runUntil. */
inline void runFor(int milliseconds)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
}
} // namespace testloop
