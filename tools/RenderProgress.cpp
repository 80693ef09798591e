/*
 * Throttles progress lines by a clock that callers can replace: construction stamps the start,
 * update() prints when enough time has passed, and finish() closes the line.
 */
#include "tools/RenderProgress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace quillwave::render
{
// startTime calls the clock member, so clock must stay declared before it.
RenderProgress::RenderProgress(std::ostream& outStream, bool overwrite, Clock steadyClock)
    : out(outStream), overwriteLines(overwrite), clock(std::move(steadyClock)), startTime(clock())
{
}

void RenderProgress::update(double fraction)
{
    const auto now = clock();
    // Updates at 0.9, 1.0, 1.3 and 1.5 seconds print at 1.0 and 1.5.
    if (now - startTime < delaySeconds || (printed && now - lastPrintTime < intervalSeconds))
        return;

    // Rounding down keeps 99.9% from showing as 100%.
    const auto percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
    out << "vesperine-render: rendering " << percent << "%" << (overwriteLines ? '\r' : '\n');
    out.flush();
    printed = true;
    lastPrintTime = now;
}

void RenderProgress::finish()
{
    if (printed && overwriteLines)
        out << '\n';
    out.flush();
    printed = false;
}

double RenderProgress::steadySeconds()
{
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace quillwave::render
