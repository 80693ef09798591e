/*
 * Runs the render tool as a child process against awkward files and paths, and compares a snapshot
 * of the scratch folder from before the run with one from after. The parameterised suites take a
 * table of cases: each writes an input or creates an output entry, then either expects a one-line
 * refusal or checks the rendered file. The last suite instead starts the tool without waiting,
 * lets the render get under way and sends it a signal. The scratch folder is the state these steps
 * share, so whatever a test puts there must be in place before its first snapshot.
 */
#include "tools/RenderToolFixture.h"
#include "tools/WavBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// The built vesperine-render on hostile input files and on output paths that must not be
// replaced, and interrupted part-way: what the user sees, and that nothing is left behind.
namespace
{
using namespace rendertest;
using namespace wavbuilder;

// Common base of the suites here. The tool's captured output and its HOME lie in sibling folders
// of the scratch folder, so they never show up in a snapshot.
class RenderToolFiles : public RenderToolTest
{
protected:
    void writeBytes(const juce::String& name, const std::string& bytes) const
    {
        // The size is passed along, so zero bytes inside the data are written too.
        ASSERT_TRUE(folder.getChildFile(name).replaceWithData(bytes.data(), bytes.size()));
    }

    // Runs the tool, which must refuse with one line containing `words` and change nothing.
    ToolRun expectRefused(const std::vector<juce::String>& arguments, const juce::String& words)
    {
        // Taken after the caller's setup, so inputs and earlier outputs already in the folder must
        // survive unchanged as well.
        const auto before = snapshot(folder);
        const auto result = run(arguments);
        // A crash cannot pass for a refusal: the fixture reports death by a signal as 128 plus its
        // number, for example 139 for signal 11.
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_TRUE(result.err.startsWith("vesperine-render: ")) << result.err;
        // trimEnd removes the final line end, so a newline still found means a second line.
        // Progress lines were already filtered out by the fixture, so a slow run does not upset
        // this.
        EXPECT_EQ(result.err.trimEnd().indexOfChar('\n'), -1) << "not one line:\n" << result.err;
        EXPECT_TRUE(result.err.contains(words)) << result.err;
        EXPECT_TRUE(snapshot(folder) == before) << "the failed run changed the folder";
        return result;
    }
};

// A frame is two channels of two bytes, hence the factor 4: 25 frames make 100 bytes. The fill
// byte is not zero, so the samples are not silence.
std::string stereo16(int frames)
{
    return std::string(static_cast<size_t>(frames) * 4, '\x10');
}

struct InputCase
{
    // Becomes the end of the GoogleTest test name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string bytes;
    const char* refusal; // null: the file renders
    // Expected length of the output; read only when refusal is null.
    int frames;
};

// GoogleTest prints the parameter through this; without it, a failure would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& out, const InputCase& c)
{
    return out << c.name;
}

// RenderToolFiles already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class HostileInput : public RenderToolFiles, public testing::WithParamInterface<InputCase>
{
};

TEST_P(HostileInput, IsRefusedOnOneLineOrRendersItsSamples)
{
    const auto& c = GetParam();
    writeBytes("in.wav", c.bytes);
    if (c.refusal != nullptr)
    {
        expectRefused({path("in.wav"), path("out.wav")}, c.refusal);
        return;
    }

    // With no tail the output is exactly as long as the input, so 25 frames in must give 25
    // samples out.
    const auto result = run({path("in.wav"), path("out.wav"), "--tail", "0"});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto wav = readWav(folder.getChildFile("out.wav"));
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->audio.getNumSamples(), c.frames);
    // The two entries are in.wav and out.wav.
    EXPECT_EQ(snapshot(folder).size(), 2u) << "a temporary file was left behind";
}

// Samples are 32-bit, so a frame takes 4 bytes per channel: 32 for 8 channels and 65532 for 16383.
// One channel more would give 65536, which no longer fits the 16-bit frame size field of a WAV
// header.
std::string channelsFormat(std::uint32_t channels)
{
    return chunk("fmt ", formatFields(1, channels, 48000, channels * 4, 32));
}

const auto stereoFormat = pcmFormat(2, 48000, 16);

// In the first case the RIFF header takes 12 bytes and the format chunk 24, which puts the data
// chunk at byte 36. Its own 8-byte header and 100 bytes of samples end the file at 144, and the
// RIFF size of 136 is that less the first 8 bytes. So only the data chunk's claim is false there.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileInput,
    testing::Values(
        // 144 bytes whose data chunk claims 4 GB: refused, not hours of silence.
        InputCase{"DataClaimingFourGigabytes",
                  riffClaiming(136, stereoFormat + chunkClaiming("data", 0xffffffff, stereo16(25))),
                  "is damaged: its 'data' chunk at byte 36 claims 4294967295 bytes, but only 100 "
                  "follow",
                  0},
        InputCase{"RiffClaimingMoreThanTheFile",
                  riffClaiming(5000, stereoFormat + chunk("data", stereo16(25))),
                  "its RIFF header claims 5000 bytes", 0},
        InputCase{"NoDataChunk", riff(stereoFormat), "it has no data chunk", 0},
        InputCase{
            "FloatTaggedSixteenBits",
            riff(chunk("fmt ", formatFields(3, 2, 48000, 4, 16)) + chunk("data", stereo16(25))),
            "has 16-bit float samples", 0},
        InputCase{
            "SixtyFourBitFloat",
            riff(chunk("fmt ", formatFields(3, 1, 48000, 8, 64)) + chunk("data", stereo16(25))),
            "has 64-bit float samples", 0},
        InputCase{"EightChannels", riff(channelsFormat(8) + chunk("data", stereo16(16))),
                  "does not take 8 channels in", 0},
        InputCase{"ManyThousandChannels",
                  riff(channelsFormat(16383) + chunk("data", std::string(16383 * 4, '\0'))),
                  "does not take 16383 channels in", 0},
        // Chunks whose parsing crashes or hangs the framework's reader.
        InputCase{"DeeplyNestedIxml",
                  riff(stereoFormat + chunk("iXML", nestedXml("<a>", "</a>", 300000)) +
                       chunk("data", stereo16(25))),
                  nullptr, 25},
        InputCase{"DeeplyNestedAxml",
                  riff(stereoFormat + chunk("data", stereo16(25)) +
                       chunk("axml", nestedXml("<b>", "</b>", 300000))),
                  nullptr, 25},
        InputCase{"IxmlThatHangsTheParser",
                  riff(stereoFormat + chunk("iXML", "<BWFXML><?x?>a</BWFXML>") +
                       chunk("data", stereo16(25))),
                  nullptr, 25}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// What stands at the output path before the run, made in the scratch folder.
enum class Entry
{
    namedPipe,
    socket,
    folder,
    linkToDevNull,
    linkToNamedPipe,
    linkToFolder,
    linkToNothing
};

// Binding is what creates the entry in the file system. The working directory belongs to the whole
// process, so it is changed only around the bind and then put back.
void makeSocket(const juce::File& file)
{
    // A socket's path must be short: it is bound relative to its folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(file.getParentDirectory().setAsCurrentWorkingDirectory());
    const auto handle = socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed, so the copied name ends in a null byte; the strict length check below leaves room
    // for it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto name = file.getFileName().toStdString();
    ASSERT_LT(name.size(), sizeof(address.sun_path));
    std::copy(name.begin(), name.end(), address.sun_path);
    const auto bound = bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Closing the descriptor does not remove the socket's entry, which stays behind as the test's
    // target. The result of bind is checked only after the directory is restored, because a failed
    // ASSERT returns at once.
    close(handle);
    previous.setAsCurrentWorkingDirectory();
    ASSERT_EQ(bound, 0);
}

// Link targets are made beside the link, inside the scratch folder, so the snapshots cover them
// too. createSymbolicLink is called on the target and takes the place of the link; false means
// that an existing entry is not overwritten.
void makeEntry(Entry entry, const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const auto pipe = file.getSiblingFile("pipe");
    const auto sub = file.getSiblingFile("sub");
    switch (entry)
    {
    case Entry::namedPipe:
        // Opening a pipe for writing normally blocks until a reader appears, so a tool that opened
        // this path first would hang instead of refusing.
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    case Entry::socket:
        makeSocket(file);
        break;
    case Entry::folder:
        ASSERT_TRUE(file.createDirectory().wasOk());
        break;
    case Entry::linkToDevNull:
        ASSERT_TRUE(juce::File("/dev/null").createSymbolicLink(file, false));
        break;
    case Entry::linkToNamedPipe:
        ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_TRUE(pipe.createSymbolicLink(file, false));
        break;
    case Entry::linkToFolder:
        ASSERT_TRUE(sub.createDirectory().wasOk());
        ASSERT_TRUE(sub.createSymbolicLink(file, false));
        break;
    case Entry::linkToNothing:
        // Nothing creates missing.wav, so the link dangles.
        ASSERT_TRUE(file.getSiblingFile("missing.wav").createSymbolicLink(file, false));
        break;
    }
}

struct SpecialOutputCase
{
    const char* name;
    Entry entry;
    // Chooses whether the entry is given as the audio output or as the --save-state path.
    bool asSavedState;
    const char* refusal;
};

std::ostream& operator<<(std::ostream& out, const SpecialOutputCase& c)
{
    return out << c.name;
}

class SpecialOutput : public RenderToolFiles, public testing::WithParamInterface<SpecialOutputCase>
{
};

TEST_P(SpecialOutput, IsRefusedAndLeftAsItWas)
{
    const auto& c = GetParam();
    makeEntry(c.entry, folder.getChildFile("target"));
    // A lone path argument is the output. In the saved-state form audio.wav is a free, ordinary
    // name, so only the state path can cause the refusal, and the snapshot shows that no audio.wav
    // was written before it.
    const auto arguments = c.asSavedState
                               ? std::vector<juce::String>{path("audio.wav"), "--tail", "0",
                                                           "--save-state", path("target")}
                               : std::vector<juce::String>{path("target"), "--tail", "0"};
    const auto result = expectRefused(arguments, c.refusal);
    // The closing quote and space make the message name the full path, right after the role it
    // plays.
    const auto named = (c.asSavedState ? "--save-state '" : "the output '") + path("target") + "' ";
    EXPECT_TRUE(result.err.contains(named)) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SpecialOutput,
    testing::Values(
        SpecialOutputCase{"NamedPipe", Entry::namedPipe, false,
                          "is a named pipe, not a regular file"},
        SpecialOutputCase{"Socket", Entry::socket, false, "is a socket, not a regular file"},
        SpecialOutputCase{"Folder", Entry::folder, false, "is a folder"},
        SpecialOutputCase{"LinkToDevNull", Entry::linkToDevNull, false,
                          "is a symbolic link to '/dev/null', which is a device"},
        SpecialOutputCase{"LinkToNamedPipe", Entry::linkToNamedPipe, false,
                          "which is a named pipe"},
        SpecialOutputCase{"LinkToFolder", Entry::linkToFolder, false, "which is a folder"},
        SpecialOutputCase{"LinkToNothing", Entry::linkToNothing, false,
                          "is a symbolic link that leads to no existing file"},
        SpecialOutputCase{"SavedStateToNamedPipe", Entry::namedPipe, true, "is a named pipe"},
        SpecialOutputCase{"SavedStateToSocket", Entry::socket, true, "is a socket"},
        SpecialOutputCase{"SavedStateToLinkToDevNull", Entry::linkToDevNull, true,
                          "which is a device"},
        SpecialOutputCase{"SavedStateToLinkToNothing", Entry::linkToNothing, true,
                          "leads to no existing file"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Tells whether a device node is still the same one. The snapshot cannot: it records any device as
// a special file, so another node in its place would look equal there.
struct DeviceIdentity
{
    bool isCharacterDevice = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const DeviceIdentity& other) const
    {
        return isCharacterDevice == other.isCharacterDevice && device == other.device &&
               inode == other.inode;
    }
};

// lstat does not follow links, so a link put in the node's place is seen as a link. A path that
// cannot be examined gives the default value, which equals no character device.
DeviceIdentity identify(const char* path)
{
    struct stat entry = {};
    if (lstat(path, &entry) != 0)
        return {};
    // st_rdev is the device the node stands for, whereas st_dev would be the file system that
    // holds it.
    return {S_ISCHR(entry.st_mode), entry.st_rdev, entry.st_ino};
}

// Run as root, replacing a device would succeed: the tool must refuse it before writing. A null
// device made in the scratch folder shows that first, so that /dev/null itself is handed to the
// tool only once the refusal is known to work.
TEST_F(RenderToolFiles, NeverReplacesADeviceNotEvenDevNull)
{
    const auto node = folder.getChildFile("null");
    // Skipping ends the test here, so without a trial node /dev/null is never passed to the tool.
    if (mknod(node.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (not root, or a nodev file system)";
    const auto nodeBefore = identify(node.getFullPathName().toRawUTF8());
    expectRefused({path("null"), "--tail", "0"}, "is a device, not a regular file");
    expectRefused({path("audio.wav"), "--tail", "0", "--save-state", path("null")},
                  "is a device, not a regular file");
    // The checks inside expectRefused let the test run on after a failure. This one is fatal, and
    // stops it before /dev/null is used if the trial node was replaced.
    ASSERT_TRUE(identify(node.getFullPathName().toRawUTF8()) == nodeBefore);

    const auto devNullBefore = identify("/dev/null");
    // Rules out the default identity, with which a failed lookup before and after would compare
    // equal.
    ASSERT_TRUE(devNullBefore.isCharacterDevice);
    expectRefused({"/dev/null", "--tail", "0"}, "the output '/dev/null' is a device");
    expectRefused({path("audio.wav"), "--tail", "0", "--save-state", "/dev/null"},
                  "--save-state '/dev/null' is a device");
    // /dev/null lies outside the scratch folder, so the snapshots say nothing about it.
    EXPECT_TRUE(identify("/dev/null") == devNullBefore);
}

// A link is followed: the file it names is replaced, and the link stays a link to it.
TEST_F(RenderToolFiles, WritesThroughASymbolicLinkAndKeepsTheLink)
{
    ASSERT_TRUE(folder.getChildFile("renders").createDirectory().wasOk());
    const auto audio = folder.getChildFile("renders/take.wav");
    const auto state = folder.getChildFile("renders/take.state");
    ASSERT_TRUE(audio.replaceWithText("an earlier render"));
    ASSERT_TRUE(state.replaceWithText("an earlier state"));
    ASSERT_TRUE(audio.createSymbolicLink(folder.getChildFile("latest.wav"), false));
    ASSERT_TRUE(state.createSymbolicLink(folder.getChildFile("latest.state"), false));

    const auto result =
        run({path("latest.wav"), "--tail", "0", "--save-state", path("latest.state")});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto after = snapshot(folder);
    // The five are the renders folder, the two files in it and the two links.
    EXPECT_EQ(after.size(), 5u) << "a temporary file was left behind";
    // The snapshot describes a link by its target without following it, so a link replaced by a
    // regular file would show that file's bytes instead.
    EXPECT_EQ(after.at("latest.wav"), "<link to " + audio.getFullPathName().toStdString() + ">");
    EXPECT_EQ(after.at("latest.state"), "<link to " + state.getFullPathName().toStdString() + ">");
    const auto wav = readWav(audio);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->audio.getNumSamples(), 48000);
    EXPECT_NE(readBytes(state), "an earlier state");
}

// An exception that escapes the render (here from a sample rate no delay line can hold) ends
// in a one-line message, and the temporary files go with the unwinding.
TEST_F(RenderToolFiles, AFailureInsideTheRenderLeavesNothingBehind)
{
    writeBytes("in.wav", riff(chunk("fmt ", formatFields(1, 1, 2147483647, 2, 16)) +
                              chunk("data", std::string(200, '\0'))));
    // Known text at the output path makes an overwritten or deleted earlier render show up in the
    // comparison.
    ASSERT_TRUE(folder.getChildFile("out.wav").replaceWithText("the user's earlier render"));
    const auto before = snapshot(folder);

    const auto result =
        run({path("in.wav"), path("out.wav"), "--tail", "0", "--save-state", path("out.state")});

    // The same checks as in expectRefused, except that the wording of the message is left open.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_TRUE(result.err.startsWith("vesperine-render: ")) << result.err;
    EXPECT_EQ(result.err.trimEnd().indexOfChar('\n'), -1) << "not one line:\n" << result.err;
    EXPECT_TRUE(snapshot(folder) == before) << "the failed run changed the folder";
}

class InterruptedRender : public RenderToolFiles, public testing::WithParamInterface<int>
{
protected:
    // Snapshot names are relative to the scratch folder, so a "_temp" in the path leading to it
    // does not count.
    bool temporaryFileExists() const
    {
        for (const auto& [name, contents] : snapshot(folder))
            if (name.contains("_temp"))
                return true;
        return false;
    }

    // Waits for the render to have created its temporary output; false when the tool ended
    // first, or when it has not got there within a limit no working machine comes near.
    bool waitForTemporaryFile(pid_t pid) const
    {
        // 12000 rounds of 10 ms make a limit of about 120 seconds, plus the time the checks take.
        for (int waited = 0; waited < 120 * 100; ++waited)
        {
            if (temporaryFileExists())
                return true;
            int status = 0;
            // With WNOHANG, waitpid returns 0 while the tool still runs, and its pid once it has
            // ended.
            if (waitpid(pid, &status, WNOHANG) == pid)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_P(InterruptedRender, EndsByTheSignalAndLeavesNothingBehind)
{
    const auto signalNumber = GetParam();
    ASSERT_TRUE(folder.getChildFile("out.wav").replaceWithText("the user's earlier render"));
    const auto before = snapshot(folder);

    // An hour of tail: far longer than the test waits.
    const auto pid =
        startTool({path("out.wav"), "--tail", "3600", "--save-state", path("out.state")});
    // startTool returns 0 when the spawn fails, and kill with pid 0 would signal the test's own
    // process group, so this must hold before any kill below.
    ASSERT_GT(pid, 0);
    // Waiting for the temporary file ensures that the signal arrives when there is something to
    // clean up.
    const bool started = waitForTemporaryFile(pid);
    if (!started)
        kill(pid, SIGKILL);
    ASSERT_TRUE(started) << "the render never created its temporary output";
    ASSERT_EQ(kill(pid, signalNumber), 0);
    int status = 0;
    // waitpid is called directly because the fixture's waitForExit folds a death by signal into an
    // exit code, and the next check needs to tell the two apart.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    // A tool that caught SIGINT, cleaned up and exited with code 130 would fail here: its status
    // must show death by the signal itself.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
        << "the tool did not end by the signal, status " << status;
    EXPECT_TRUE(snapshot(folder) == before) << "the interrupted run left files behind";
}

// The name function tells only these two signals apart. A third would also be called SIGTERM, and
// test names must be unique, so extend it along with the list.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRender, testing::Values(SIGINT, SIGTERM),
                         [](const auto& testCase)
                         { return std::string(testCase.param == SIGINT ? "SIGINT" : "SIGTERM"); });
} // namespace
