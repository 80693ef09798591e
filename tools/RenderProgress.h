#pragma once

#include <functional>
#include <ostream>

namespace quillwave::render
{
/** Shows how far a render has got, on a stream meant for people (stderr). Short renders print
    nothing: lines appear only once the render has run for `delaySeconds`, and then at most every
    `intervalSeconds`. On a terminal each line overwrites the one before it. */
class RenderProgress
{
public:
    /** Seconds on a steady clock. */
    using Clock = std::function<double()>;

    static constexpr double delaySeconds = 1.0;
    static constexpr double intervalSeconds = 0.5;

    RenderProgress(std::ostream& out, bool overwriteLines, Clock clock = steadySeconds);

    /** Reports the share of the render done so far, 0 to 1. */
    void update(double fraction);

    /** Ends an overwritten line so that whatever comes next starts on a line of its own. */
    void finish();

    [[nodiscard]] static double steadySeconds();

private:
    std::ostream& out;
    const bool overwriteLines;
    const Clock clock;
    const double startTime;
    double lastPrintTime = 0.0;
    bool printed = false;
};
} // namespace quillwave::render
