#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

// The test programs drive the Linux message queue directly: the plug-in's code is built without
// modal loops, so the framework's own dispatch loop is not available to the unit tests.
namespace juce
{
// Not public API: declared here as juce_linux_Messaging.cpp of JUCE 7.0.5 defines it. Delivers
// one pending message or event, or returns false at once when none is pending and it was asked
// not to wait.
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
