#include "tools/RenderProgress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
using quillwave::render::RenderProgress;

// One report of a render: seconds since the previous report, and the share done.
struct Step
{
    double secondsLater;
    double done;
};

// What a render with these reports prints, on a clock the test moves by hand.
std::string play(bool terminal, const std::vector<Step>& steps)
{
    std::ostringstream out;
    double now = 100.0;
    RenderProgress progress(out, terminal, [&now] { return now; });
    for (const auto& step : steps)
    {
        now += step.secondsLater;
        progress.update(step.done);
    }
    progress.finish();
    return out.str();
}

TEST(RenderProgress, AShortRenderPrintsNothing)
{
    std::vector<Step> steps;
    for (int i = 1; i <= 10; ++i)
        steps.push_back({0.09, i / 10.0});
    EXPECT_EQ(play(true, steps), "");
}

TEST(RenderProgress, ALongRenderPrintsLinesAtMostTwiceASecond)
{
    EXPECT_EQ(play(false, {{0.99, 0.1}, {0.02, 0.125}, {0.2, 0.3}, {0.3, 0.5}, {0.5, 0.999}}),
              "vesperine-render: rendering 12%\n"
              "vesperine-render: rendering 50%\n"
              "vesperine-render: rendering 99%\n");
}

TEST(RenderProgress, OnATerminalEachLineOverwritesTheLastAndFinishEndsTheLine)
{
    EXPECT_EQ(play(true, {{1.5, 0.25}, {1.0, 1.0}}), "vesperine-render: rendering 25%\r"
                                                     "vesperine-render: rendering 100%\r\n");
}
} // namespace
