/*
 * Checks how parseCommandLine turns a list of arguments and a working folder into render options,
 * a help request or an error. Accepted lists are compared field by field, which pins down the
 * defaults, the order of settings and the ends of the ranges; refused lists share one
 * parameterised test. The tests create no files and compare paths only as juce::File values.
 */
#include "tools/RenderOptions.h"

#include <gtest/gtest.h>

namespace
{
using quillwave::render::parseCommandLine;
using quillwave::render::SampleFormat;

// Relative names must resolve against this folder and not the process's current one, so the
// expected paths are the same wherever the tests run.
const juce::File workingFolder{"/work/folder"};

TEST(RenderOptions, AnOutputAloneRendersTheTestSignalWithTheDefaults)
{
    const auto parsed = parseCommandLine({"out.wav"}, workingFolder);

    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    const auto& options = *parsed.options;
    EXPECT_FALSE(options.hasInput());
    EXPECT_EQ(options.output, juce::File("/work/folder/out.wav"));
    EXPECT_EQ(options.outputChannels, 2);
    EXPECT_EQ(options.blockSize, 512);
    EXPECT_EQ(options.tailSeconds, 5.0);
    EXPECT_EQ(options.format, SampleFormat::float32);
    EXPECT_TRUE(options.settings.empty());
    EXPECT_EQ(options.stateFile, juce::File());
    EXPECT_EQ(options.saveStateFile, juce::File());
}

TEST(RenderOptions, ReadsEveryOptionAndKeepsTheSettingsInOrder)
{
    // The two bare names are mixed in with the options: in.wav, the first, becomes the input and
    // /abs/out.wav, the second, the output.
    const auto parsed = parseCommandLine({"--out",        "1",
                                          "in.wav",       "--block",
                                          "64",           "--tail",
                                          "0.25",         "--format",
                                          "24",           "--set",
                                          "Decay=60",     "/abs/out.wav",
                                          "--set",        "PreDelay=-250",
                                          "--set",        "Decay=+12.5",
                                          "--state",      "a.state",
                                          "--save-state", "../b.state"},
                                         workingFolder);

    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    const auto& options = *parsed.options;
    EXPECT_EQ(options.input, juce::File("/work/folder/in.wav"));
    EXPECT_EQ(options.output, juce::File("/abs/out.wav"));
    EXPECT_EQ(options.outputChannels, 1);
    EXPECT_EQ(options.blockSize, 64);
    EXPECT_EQ(options.tailSeconds, 0.25);
    EXPECT_EQ(options.format, SampleFormat::int24);
    // Both Decay entries survive, so parsing gives 60, then -250, then 12.5; which Decay value
    // wins is left to the code that applies them.
    ASSERT_EQ(options.settings.size(), 3u);
    EXPECT_EQ(options.settings[0].id, "Decay");
    EXPECT_EQ(options.settings[0].value, 60.0);
    EXPECT_EQ(options.settings[1].id, "PreDelay");
    EXPECT_EQ(options.settings[1].value, -250.0);
    EXPECT_EQ(options.settings[2].id, "Decay");
    // A leading plus sign is allowed, so "+12.5" reads as 12.5.
    EXPECT_EQ(options.settings[2].value, 12.5);
    EXPECT_EQ(options.stateFile, juce::File("/work/folder/a.state"));
    // The ".." step climbs out of /work/folder, which gives /work/b.state.
    EXPECT_EQ(options.saveStateFile, juce::File("/work/b.state"));
}

TEST(RenderOptions, AcceptsTheLimitsOfEachRange)
{
    // A block of one frame and a tail of zero seconds are the smallest values taken.
    const auto parsed = parseCommandLine(
        {"out.wav", "--block", "1", "--tail", "0", "--out", "2", "--format", "float"},
        workingFolder);
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->blockSize, 1);
    EXPECT_EQ(parsed.options->tailSeconds, 0.0);

    // The largest values taken; 1048577 and 3600.5 are among the refused lists below.
    const auto upper =
        parseCommandLine({"out.wav", "--block", "1048576", "--tail", "3600"}, workingFolder);
    ASSERT_TRUE(upper.options.has_value()) << upper.error;
    EXPECT_EQ(upper.options->blockSize, 1048576);
    EXPECT_EQ(upper.options->tailSeconds, 3600.0);
}

TEST(RenderOptions, HelpWinsOverEverythingElse)
{
    for (const auto* const flag : {"-h", "--help"})
    {
        // "--block 0" is outside the range and no output is named, yet the flag after it still
        // gives help.
        const auto parsed = parseCommandLine({"--block", "0", flag}, workingFolder);
        EXPECT_TRUE(parsed.helpRequested);
        EXPECT_FALSE(parsed.options.has_value());
    }
    EXPECT_TRUE(quillwave::render::getUsageText().startsWith("Usage: vesperine-render"));
}

// Each parameter is one whole argument list, without the program name.
class RefusedCommandLine : public testing::TestWithParam<std::vector<juce::String>>
{
};

TEST_P(RefusedCommandLine, GivesOneLineAndNoOptions)
{
    const auto parsed = parseCommandLine(GetParam(), workingFolder);

    EXPECT_FALSE(parsed.options.has_value());
    // A refusal is told apart from help by this flag and a filled error; both leave the options
    // empty.
    EXPECT_FALSE(parsed.helpRequested);
    EXPECT_TRUE(parsed.error.isNotEmpty());
    EXPECT_FALSE(parsed.error.containsChar('\n'));
}

// The lists cover values just past a limit (1048577, 3600.5), text that is nearly a number (" 64"
// with its space, "+-5" with two signs, "5%"), a difference in case ("Float"), empty or absent
// values and file names, a lone dash, and a line with no output file. GoogleTest numbers these
// cases, as no name function is given.
INSTANTIATE_TEST_SUITE_P(Values, RefusedCommandLine,
                         testing::Values(std::vector<juce::String>{"out.wav", "--block", "1048577"},
                                         std::vector<juce::String>{"out.wav", "--block", "-5"},
                                         std::vector<juce::String>{"out.wav", "--block", "2.5"},
                                         std::vector<juce::String>{"out.wav", "--block", " 64"},
                                         std::vector<juce::String>{"out.wav", "--tail", "3600.5"},
                                         std::vector<juce::String>{"out.wav", "--tail", "inf"},
                                         std::vector<juce::String>{"out.wav", "--tail", ""},
                                         std::vector<juce::String>{"out.wav", "--out", "0"},
                                         std::vector<juce::String>{"out.wav", "--out", "stereo"},
                                         std::vector<juce::String>{"out.wav", "--format", "Float"},
                                         std::vector<juce::String>{"out.wav", "--set", "=5"},
                                         std::vector<juce::String>{"out.wav", "--set", "Decay="},
                                         std::vector<juce::String>{"out.wav", "--set", "Decay=5%"},
                                         std::vector<juce::String>{"out.wav", "--set", "Decay=+-5"},
                                         std::vector<juce::String>{"out.wav", "--state", ""},
                                         std::vector<juce::String>{"out.wav", "--save-state"},
                                         std::vector<juce::String>{""},
                                         std::vector<juce::String>{"-", "out.wav"},
                                         std::vector<juce::String>{"--block", "64"}));
} // namespace
