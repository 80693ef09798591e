/*
 * Overrides one environment variable for the life of an object, so nested objects have to end in
 * reverse order to bring back the first value.
 */
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport
{
/** Sets VESPERINE_SIMD (or unsets it, for null) while it lives, then restores it. */
class SimdVariable
{
public:
    SimdVariable(const SimdVariable&) = delete;
    SimdVariable& operator=(const SimdVariable&) = delete;

    explicit SimdVariable(const char* value)
    {
        if (const char* old = std::getenv(name))
        {
            // An empty old value counts as set.
            wasSet = true;
            // Copied, because the setenv below may overwrite the memory old points to.
            previous = old;
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~SimdVariable()
    {
        if (wasSet)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    static constexpr const char* name = "VESPERINE_SIMD";
    bool wasSet = false;
    std::string previous;
};
} // namespace testsupport
