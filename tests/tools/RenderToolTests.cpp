/*
 * Starts the render tool with chosen arguments and checks what it prints, returns and leaves on
 * disk. Where a run must succeed, the output is read back and its rate, channels, bit depth and
 * frame count are compared with numbers worked out by hand. Where a run must fail, the checks are
 * on the message and on the folder, usually by comparing a snapshot taken before the run with one
 * taken after it. Tables of rows feed the parameterised fixtures, which all derive from
 * RenderToolTest. Input files must be written before the first snapshot, or they would count as
 * changes made by the tool.
 */
#include "presets/RegularFile.h"
#include "presets/SpecialFiles.h"
#include "tools/RenderToolFixture.h"
#include "tools/WavBuilder.h"

#include <gtest/gtest.h>

// These tests run the built vesperine-render as a user does, on real files in a fresh folder, and
// look only at what a user sees: the exit status, stderr and the files left behind.
namespace
{
using namespace rendertest;

TEST_F(RenderToolTest, RendersTheBuiltInSignalWithNoInputFile)
{
    // A bare relative name: the output is looked for in folder below, so the run must have folder
    // as its working directory.
    const auto result = run({"out.wav"});

    // A fatal check, because after a failed run there is no output worth reading; the tool's
    // stderr is shown as the reason.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.isEmpty()) << result.err;
    const auto wav = readWav(folder.getChildFile("out.wav"));
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->sampleRate, 48000.0);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->bitsPerSample, 32);
    EXPECT_TRUE(wav->floatingPoint);
    // With no --tail the default of five seconds applies: 48000 + 240000 = 288000 frames.
    EXPECT_EQ(wav->audio.getNumSamples(), 48000 + 5 * 48000); // one second and the default tail
    EXPECT_TRUE(allFinite(wav->audio));
    // Looks at the first channel over the first second, so a loud tail alone cannot satisfy it.
    EXPECT_GT(wav->audio.getMagnitude(0, 0, 48000), 0.1f); // the signal is not silence
    EXPECT_EQ(snapshot(folder).size(), 1u) << "a temporary file was left behind";
}

// One row of the Layouts table. The expected frame count is the input frames plus the tail in
// seconds times the input rate: 10000 frames at 44100 Hz with a tail of 0.5 give 10000 + 22050 =
// 32050.
struct RenderCase
{
    const char* name;
    int inputChannels;
    double inputRate;
    int inputFrames;
    std::vector<juce::String> options;
    int expectedChannels;
    int expectedFrames;
    int expectedBits;
};

// GoogleTest prints a parameter through this operator; without it a failing row would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const RenderCase& c)
{
    return out << c.name;
}

class RenderedFile : public RenderToolTest, public testing::WithParamInterface<RenderCase>
{
};

TEST_P(RenderedFile, HasTheInputsRateTheChosenChannelsAndTheInputPlusTail)
{
    const auto& c = GetParam();
    writeWav(folder.getChildFile("in.wav"), c.inputChannels, c.inputRate, c.inputFrames);
    // The two files come first and the row's options after them, so these rows also show that
    // options are accepted behind the file names.
    std::vector<juce::String> arguments{path("in.wav"), path("out.wav")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const auto result = run(arguments);

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto wav = readWav(folder.getChildFile("out.wav"));
    ASSERT_TRUE(wav.has_value());
    // Exact comparison of doubles is right here: the rates are whole numbers, and the render must
    // keep the input's rate, not resample.
    EXPECT_EQ(wav->sampleRate, c.inputRate);
    EXPECT_EQ(wav->channels, c.expectedChannels);
    EXPECT_EQ(wav->audio.getNumSamples(), c.expectedFrames);
    EXPECT_EQ(wav->bitsPerSample, c.expectedBits);
    EXPECT_TRUE(allFinite(wav->audio));
}

// Each row changes one aspect of the layout, the block size, the format or the parameters. An
// empty input is valid and yields the tail alone: 0 + 0.25 * 48000 = 12000 frames. Blocks of one
// sample must not alter the length: 300 + 0.02 * 22050 = 741. Row names become test names, so they
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RenderedFile,
    testing::Values(
        RenderCase{"MonoInStereoOutByDefault", 1, 44100.0, 10000, {"--tail", "0.5"}, 2, 32050, 32},
        RenderCase{"MonoInMonoOut", 1, 44100.0, 10000, {"--out", "1", "--tail", "0"}, 1, 10000, 32},
        RenderCase{
            "MonoInStereoOut", 1, 96000.0, 1000, {"--out", "2", "--tail", "0.01"}, 2, 1960, 32},
        RenderCase{"StereoInStereoOut", 2, 48000.0, 3000, {"--tail", "1"}, 2, 51000, 32},
        RenderCase{"ShortLastBlockAndOddBlockSize",
                   2,
                   48000.0,
                   1001,
                   {"--block", "7", "--tail", "0"},
                   2,
                   1001,
                   32},
        RenderCase{
            "BlocksOfOneSample", 1, 22050.0, 300, {"--block", "1", "--tail", "0.02"}, 2, 741, 32},
        RenderCase{"BlockLongerThanTheRender",
                   1,
                   48000.0,
                   100,
                   {"--block", "65536", "--tail", "0"},
                   2,
                   100,
                   32},
        RenderCase{"EmptyInputGivesTheTail", 1, 48000.0, 0, {"--tail", "0.25"}, 2, 12000, 32},
        RenderCase{
            "TwentyFourBit", 2, 48000.0, 5000, {"--format", "24", "--tail", "0"}, 2, 5000, 24},
        RenderCase{"ParametersSetByPlainValue",
                   1,
                   48000.0,
                   2000,
                   {"--set", "Decay=60", "--set", "PreDelay=-250", "--set", "Pitch=-12", "--set",
                    "Frequency=0.05", "--tail", "0.5"},
                   2,
                   26000,
                   32}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(RenderToolTest, SavedStateRestoredAndSavedAgainGivesTheSameBytes)
{
    // Three settings are moved away from their defaults, so that a state which lost them would
    // show up in the comparisons below.
    const auto first =
        run({path("first.wav"), "--set", "Decay=60", "--set", "PreDelay=-250", "--set", "Pitch=-3",
             "--tail", "0", "--save-state", path("first.state")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_TRUE(folder.getChildFile("first.state").existsAsFile());

    // No --set here: the settings can reach this run through the state file alone.
    const auto second = run({path("second.wav"), "--tail", "0", "--state", path("first.state"),
                             "--save-state", path("second.state")});
    ASSERT_EQ(second.exitCode, 0) << second.err;

    // Comparing bytes, not parsed values, also catches a value that is slightly rounded on its way
    // through load and save.
    EXPECT_EQ(readBytes(folder.getChildFile("first.state")),
              readBytes(folder.getChildFile("second.state")));

    // The restored state carries the parameters: the same settings give the same audio, and the
    // defaults give other audio.
    const auto defaults = run({path("defaults.wav"), "--tail", "0"});
    ASSERT_EQ(defaults.exitCode, 0) << defaults.err;
    EXPECT_EQ(readBytes(folder.getChildFile("first.wav")),
              readBytes(folder.getChildFile("second.wav")));
    // Guards the comparison above: if the settings had no effect on the audio, first and second
    // would match even with a state that restored nothing.
    EXPECT_NE(readBytes(folder.getChildFile("first.wav")),
              readBytes(folder.getChildFile("defaults.wav")));
}

TEST_F(RenderToolTest, ReplacesAnExistingOutputOnSuccess)
{
    // The old content is no WAV data, so a readable result proves that it was replaced as a whole
    // and not appended to or partly overwritten.
    folder.getChildFile("out.wav").replaceWithText("not audio");

    const auto result = run({path("out.wav"), "--tail", "0"});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto wav = readWav(folder.getChildFile("out.wav"));
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->audio.getNumSamples(), 48000);
    // One entry means that the new file took the old one's name and no helper file stayed beside
    // it.
    EXPECT_EQ(snapshot(folder).size(), 1u);
}

TEST_F(RenderToolTest, HelpPrintsTheUsageAndRendersNothing)
{
    // An output name is given as well, to show that --help wins over a render that could otherwise
    // go ahead.
    const auto result = run({path("out.wav"), "--help"});

    EXPECT_EQ(result.exitCode, 0);
    // The usage goes to stdout, while refusals go to stderr; the checks here and in
    // expectRefusedWithoutChanges hold the two apart.
    EXPECT_TRUE(result.out.startsWith("Usage: vesperine-render [INPUT.wav] OUTPUT.wav"))
        << result.out;
    EXPECT_TRUE(result.err.isEmpty()) << result.err;
    EXPECT_TRUE(snapshot(folder).empty());
}

TEST_F(RenderToolTest, AWriteThatFailsPartWayLeavesTheExistingOutputUntouched)
{
    // The earlier render must exist before the snapshot, since its survival is what the last check
    // proves.
    ASSERT_TRUE(folder.getChildFile("out.wav").replaceWithText("the user's earlier render"));
    const auto before = snapshot(folder);

    // The default render has 288000 frames of 2 channels at 4 bytes, 2304000 bytes of audio, so
    // the limit is met in the middle of writing and not when the file is opened.
    const auto result = runWithFileSizeLimit(100, {path("out.wav")}); // about 2 MB to write

    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.startsWith("vesperine-render: ")) << result.err;
    EXPECT_TRUE(result.err.contains("failed")) << result.err;
    // trimEnd drops the closing newline, so any newline still found, at an index other than -1,
    // means a second line.
    EXPECT_EQ(result.err.trimEnd().indexOfChar('\n'), -1) << "not one line:\n" << result.err;
    EXPECT_TRUE(snapshot(folder) == before) << "the failed run changed the folder";
}

// A run that must fail: its arguments, and words its one-line message must contain.
struct BadRun
{
    const char* name;
    std::vector<juce::String> arguments; // "@name" stands for the file "name" in the folder
    // Matched with contains, so a row fixes the telling words and leaves the rest of the sentence
    // free to change.
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const BadRun& c)
{
    return out << c.name;
}

// Gives every refusal row the same set of files, so a row needs to state nothing but its
// arguments. The two tests on this fixture run the whole table twice, once without and once with
// an existing out.wav.
class RefusedRun : public RenderToolTest, public testing::WithParamInterface<BadRun>
{
protected:
    void SetUp() override
    {
        // The base version must be called explicitly, since this override replaces it, and it must
        // come first because the lines below already use folder.
        RenderToolTest::SetUp();
        writeWav(folder.getChildFile("mono.wav"), 1, 48000.0, 1000);
        writeWav(folder.getChildFile("stereo.wav"), 2, 48000.0, 1000);
        // Three channels, for the row that expects the layout to be refused although the file
        // itself is a proper WAV.
        writeWav(folder.getChildFile("three.wav"), 3, 48000.0, 1000);
        ASSERT_TRUE(folder.getChildFile("text.wav").replaceWithText("plain text, not audio\n"));
        ASSERT_TRUE(folder.getChildFile("sub").createDirectory().wasOk());
        // link.wav points to mono.wav, so two different names lead to one file; the tool must
        // compare the files themselves, not the path texts, to refuse it as output. A failed
        // assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(folder.getChildFile("mono.wav")
                        .createSymbolicLink(folder.getChildFile("link.wav"), false));
    }

    // The part shared by both tests: run the row's arguments and demand a one-line refusal,
    // nothing on stdout and an unchanged folder. The caller puts any further file in place
    // beforehand.
    void expectRefusedWithoutChanges()
    {
        std::vector<juce::String> arguments;
        // Each argument is looked at by itself, so an option's value can name a file too:
        // "--state", "@none.state" becomes "--state" and the path of none.state, while "Decay=3"
        // passes through as it is.
        for (const auto& argument : GetParam().arguments)
            arguments.push_back(argument.startsWith("@") ? path(argument.substring(1)) : argument);
        // Taken after SetUp and after the caller's own files, right before the run, so that any
        // difference comes from the tool.
        const auto before = snapshot(folder);

        const auto result = run(arguments);

        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.err.startsWith("vesperine-render: ")) << result.err;
        EXPECT_TRUE(result.err.endsWith("\n")) << result.err;
        EXPECT_EQ(result.err.trimEnd().indexOfChar('\n'), -1) << "not one line:\n" << result.err;
        EXPECT_TRUE(result.err.contains(GetParam().message)) << result.err;
        EXPECT_TRUE(result.out.isEmpty()) << result.out;
        EXPECT_TRUE(snapshot(folder) == before) << "the failed run changed the folder";
    }
};

// SetUp makes no out.wav, so a refused run that had already created its output would show as an
// extra entry in the folder.
TEST_P(RefusedRun, SaysWhyOnOneLineAndCreatesNoFile)
{
    expectRefusedWithoutChanges();
}

// Here out.wav exists beforehand: a tool that opened its output before checking the arguments
// would empty it, which the first test could not notice.
TEST_P(RefusedRun, LeavesAnExistingOutputUntouched)
{
    ASSERT_TRUE(folder.getChildFile("out.wav").replaceWithText("the user's earlier render"));
    expectRefusedWithoutChanges();
}

// The refusal must list the ids with exactly this order, spelling and separators, as the text is
// searched for as one piece. A parameter added between these, renamed or moved needs a change
// here.
const char* const allParameterIds =
    "PreDelay, Size, Pitch, Decay, Brightness, Frequency, Depth, Input, Send, Return";

// Rows that name just @out.wav use the built-in signal, so the refusal has to come from the option
// under test. Range rows step barely outside, such as Frequency=0.049 for a range that starts at
// 0.05; that limit itself is accepted in the Layouts table. "decay=3" shows that ids are matched
// with their case.
INSTANTIATE_TEST_SUITE_P(
    BadInput, RefusedRun,
    testing::Values(
        BadRun{"MissingInput", {"@missing.wav", "@out.wav"}, "does not exist"},
        BadRun{"InputIsAFolder", {"@sub", "@out.wav"}, "is a folder"},
        BadRun{"InputIsNotAudio", {"@text.wav", "@out.wav"}, "is not a WAV file"},
        BadRun{"UnknownParameterId", {"@out.wav", "--set", "Wetness=3"}, allParameterIds},
        BadRun{"ParameterIdInOtherCase", {"@out.wav", "--set", "decay=3"}, allParameterIds},
        BadRun{"ValueAboveRange", {"@out.wav", "--set", "Decay=100.5"}, "Decay takes 0 to 100"},
        BadRun{"ValueBelowRange",
               {"@out.wav", "--set", "PreDelay=-1001"},
               "PreDelay takes -1000 to 1000"},
        BadRun{"ValueBelowSkewedRange",
               {"@out.wav", "--set", "Frequency=0.049"},
               "Frequency takes 0.05 to 5"},
        BadRun{"FractionalPitch",
               {"@out.wav", "--set", "Pitch=0.5"},
               "Pitch takes whole numbers from -12 to 12"},
        BadRun{"OneBadValueAmongGoodOnes",
               {"@out.wav", "--set", "Size=50", "--set", "Return=101", "--set", "Depth=3"},
               "Return takes 0 to 100"},
        BadRun{"OutputIsTheInput", {"@mono.wav", "@mono.wav"}, "is the input"},
        BadRun{"OutputIsALinkToTheInput", {"@mono.wav", "@link.wav"}, "is the input"},
        BadRun{"OutputInAMissingFolder", {"@mono.wav", "@nowhere/out.wav"}, "does not exist"},
        BadRun{"OutputIsAFolder", {"@mono.wav", "@sub"}, "is a folder"},
        BadRun{"StereoInMonoOut",
               {"@stereo.wav", "@out.wav", "--out", "1"},
               "does not take 2 channels in and 1 channel out"},
        BadRun{"ThreeChannelInput", {"@three.wav", "@out.wav"}, "does not take 3 channels in"},
        BadRun{"MissingStateFile", {"@out.wav", "--state", "@none.state"}, "does not exist"},
        BadRun{"StateFileIsAFolder", {"@out.wav", "--state", "@sub"}, "is a folder"},
        BadRun{"SavedStateWouldOverwriteTheInput",
               {"@mono.wav", "@out.wav", "--save-state", "@mono.wav"},
               "would overwrite"},
        BadRun{"SavedStateInAMissingFolder",
               {"@out.wav", "--save-state", "@nowhere/out.state"},
               "does not exist"},
        BadRun{"BlockSizeZero", {"@out.wav", "--block", "0"}, "--block takes"},
        BadRun{"BlockSizeNotANumber", {"@out.wav", "--block", "512x"}, "--block takes"},
        BadRun{"NegativeTail", {"@out.wav", "--tail", "-1"}, "--tail takes"},
        BadRun{"TailNotANumber", {"@out.wav", "--tail", "long"}, "--tail takes"},
        BadRun{"ThreeOutputChannels", {"@out.wav", "--out", "3"}, "--out takes 1 or 2"},
        BadRun{"UnknownFormat", {"@out.wav", "--format", "16"}, "--format takes float or 24"},
        BadRun{"SetWithoutValue", {"@out.wav", "--set", "Decay"}, "--set takes ID=VALUE"},
        BadRun{"SetNotANumber", {"@out.wav", "--set", "Decay=loud"}, "takes a number"},
        BadRun{"SetNotFinite", {"@out.wav", "--set", "Decay=nan"}, "takes a number"},
        BadRun{"UnknownOption", {"@out.wav", "--wet", "50"}, "unknown option"},
        BadRun{"OptionWithoutValue", {"@out.wav", "--tail"}, "needs a value"},
        BadRun{"NoOutputFile", {}, "no output file"},
        BadRun{"TooManyFiles", {"@mono.wav", "@out.wav", "@other.wav"}, "too many"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
/** A state file or an input that is no regular file, or a state file beyond the size limit. */
struct SpecialRun
{
    const char* name;
    specialtest::Special kind;
    // True passes the file after --state, false passes it as the input, so one kind of file can be
    // tried in both places.
    bool asState;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const SpecialRun& c)
{
    return out << c.name;
}

class SpecialFileRun : public RenderToolTest, public testing::WithParamInterface<SpecialRun>
{
};

// Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends. There is no
// writer here, so a tool that simply opened and read these files would hang; that run returns at
// all is part of the test.
TEST_P(SpecialFileRun, IsRefusedWithoutBlockingAndCreatesNoOutput)
{
    const auto special = folder.getChildFile("special");
    // One byte past the limit is the smallest size that must be refused. The StateOneByteTooLarge
    // row spells the limit out as 1048576, so a changed limit needs a changed row.
    std::string tooLarge(quillwave::maxDocumentFileBytes + 1, ' ');
    specialtest::makeSpecial(special, GetParam().kind, tooLarge);

    const auto result = GetParam().asState
                            ? run({path("out.wav"), "--state", special.getFullPathName()})
                            : run({special.getFullPathName(), path("out.wav")});

    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains(GetParam().message)) << result.err;
    // Looks for the output alone, since the special file itself stays in the folder.
    EXPECT_FALSE(folder.getChildFile("out.wav").exists());
}

// The oversized file appears as a state only: the limit tested here belongs to state files, and
// audio input may well be longer. A link to a folder must be reported as a folder, so the link has
// to be followed before the kind of file is judged.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileRun,
    testing::Values(
        SpecialRun{"StateIsAFifo", specialtest::Special::fifo, true, "is not a regular file"},
        SpecialRun{"StateLinksToDevZero", specialtest::Special::linkToDevZero, true,
                   "is not a regular file"},
        SpecialRun{"StateLinksToAFifo", specialtest::Special::linkToFifo, true,
                   "is not a regular file"},
        SpecialRun{"StateLinksToAFolder", specialtest::Special::linkToFolder, true, "is a folder"},
        SpecialRun{"StateOneByteTooLarge", specialtest::Special::oneByteTooLarge, true,
                   "larger than 1048576 bytes"},
        SpecialRun{"InputIsAFifo", specialtest::Special::fifo, false, "is not a regular file"},
        SpecialRun{"InputLinksToDevZero", specialtest::Special::linkToDevZero, false,
                   "is not a regular file"},
        SpecialRun{"InputLinksToAFifo", specialtest::Special::linkToFifo, false,
                   "is not a regular file"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A 16-bit mono WAV file of a short ramp that states any rate, as a file made elsewhere may.
void writeWavStatingRate(const juce::File& file, std::uint32_t rate, int frames)
{
    // The samples run 0, 1000, up to 6000 and start again, which stays well inside the signed
    // 16-bit range.
    std::string samples;
    for (int i = 0; i < frames; ++i)
        samples += wavbuilder::u16(static_cast<std::uint32_t>(1000 * (i % 7)));
    // The rate goes into the header alone and does not affect the number of samples. The derived
    // byte rate is rate * 2, which for the largest rate in the table is 4294967294 and still fits
    // its 32-bit field.
    const auto bytes =
        wavbuilder::riff(wavbuilder::pcmFormat(1, rate, 16) + wavbuilder::chunk("data", samples));
    // A failed assertion here leaves this helper only; the calling test carries on, but is already
    // marked as failed.
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

struct InputRateCase
{
    const char* name;
    juce::uint32 rate;
    // Selects which half of the test applies: a finished render, or a refusal with the exact
    // message.
    bool rendered;
};

std::ostream& operator<<(std::ostream& out, const InputRateCase& c)
{
    return out << c.name;
}

class InputSampleRate : public RenderToolTest, public testing::WithParamInterface<InputRateCase>
{
};

TEST_P(InputSampleRate, IsRenderedWithinTheRangeAndRefusedOnOneLineOutsideIt)
{
    const auto& c = GetParam();
    writeWavStatingRate(folder.getChildFile("in.wav"), c.rate, 300);
    const auto before = snapshot(folder);

    const auto result = run({path("in.wav"), path("out.wav"), "--tail", "0.01"});

    if (c.rendered)
    {
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto wav = readWav(folder.getChildFile("out.wav"));
        ASSERT_TRUE(wav.has_value());
        EXPECT_EQ(wav->sampleRate, static_cast<double>(c.rate));
        // A tail of 0.01 seconds is rate / 100 frames: 300 + 80 = 380 at 8000 Hz and 300 + 7680 =
        // 7980 at 768000 Hz. Both rendered rates divide by 100 evenly; a new row whose rate does
        // not would bring rounding into play.
        EXPECT_EQ(wav->audio.getNumSamples(), 300 + static_cast<int>(c.rate / 100));
        EXPECT_TRUE(allFinite(wav->audio));
        // Leaves before the refusal checks below, which would fail for a successful run.
        return;
    }
    EXPECT_NE(result.exitCode, 0);
    // The whole of stderr is compared, so the path, the rate as a plain whole number, both limits
    // and the single closing newline are all fixed.
    EXPECT_EQ(result.err, "vesperine-render: the input '" + path("in.wav") +
                              "' has a sample rate of " + juce::String(c.rate) +
                              " Hz; the reverb runs at 8000 to 768000 Hz\n");
    EXPECT_TRUE(result.out.isEmpty()) << result.out;
    EXPECT_TRUE(snapshot(folder) == before) << "the refused run changed the folder";
}

// The pairs 7999 and 8000, and 768000 and 768001, show that both ends of the range belong to it.
// The last rate is the largest signed 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    EdgesAndBeyond, InputSampleRate,
    testing::Values(InputRateCase{"OneHertz", 1, false}, InputRateCase{"TenHertz", 10, false},
                    InputRateCase{"JustBelowTheRange", 7999, false},
                    InputRateCase{"LowestInTheRange", 8000, true},
                    InputRateCase{"HighestInTheRange", 768000, true},
                    InputRateCase{"JustAboveTheRange", 768001, false},
                    InputRateCase{"ThirtyThreePointSixMegahertz", 33600000, false},
                    InputRateCase{"LargestAWavReaderTakes", 2147483647, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace
