#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// Runs the built vesperine-render as a user does, on real files in a fresh folder, and looks only
// at what a user sees: the exit status, stderr and the files left behind.
namespace rendertest
{
struct ToolRun
{
    int exitCode = -1;
    juce::String out;
    /** What the tool wrote on stderr, without its progress lines: a render shows its progress
        once it has taken a second of wall time, which on a slow or busy machine any render may. */
    juce::String err;
};

/** Removes the tool's progress lines ("vesperine-render: rendering 42%"), whichever way they
    end, and keeps everything else as it was written. */
inline juce::String withoutProgressLines(const juce::String& text)
{
    juce::String kept;
    const auto all = text.toStdString();
    std::size_t start = 0;
    while (start < all.size())
    {
        const auto end = all.find_first_of("\r\n", start);
        const auto line =
            all.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        const juce::String body = juce::String(line).trimCharactersAtEnd("\r\n");
        const bool isProgress = body.startsWith("vesperine-render: rendering ") &&
                                body.endsWithChar('%') &&
                                body.fromFirstOccurrenceOf("rendering ", false, false)
                                    .dropLastCharacters(1)
                                    .containsOnly("0123456789");
        if (!isProgress)
            kept += juce::String(line);
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return kept;
}

struct WavContents
{
    int channels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::AudioBuffer<float> audio;
};

inline juce::File makeScratchFolder()
{
    const auto root = juce::SystemStats::getEnvironmentVariable(
        "VESPERINE_TEST_TMP",
        juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName());
    const auto* const test = testing::UnitTest::GetInstance()->current_test_info();
    auto name = juce::String(test->test_suite_name()) + "_" + test->name();
    name = name.replaceCharacters("/", "_");
    auto folder = juce::File(root).getNonexistentChildFile(name, "", false);
    EXPECT_TRUE(folder.createDirectory().wasOk());
    return folder;
}

inline std::string readBytes(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return {bytes.begin(), bytes.end()};
}

// What stands at a path without following a link or opening a FIFO: a regular file's bytes, or
// the kind of entry (and a link's target).
inline std::string describeEntry(const std::filesystem::path& path)
{
    const auto type = std::filesystem::symlink_status(path).type();
    if (type == std::filesystem::file_type::regular)
        return readBytes(juce::File(path.string()));
    if (type == std::filesystem::file_type::directory)
        return "<folder>";
    if (type == std::filesystem::file_type::symlink)
        return "<link to " + std::filesystem::read_symlink(path).string() + ">";
    return "<special file>";
}

// Every entry below a folder with its contents, to show that a failed run changed nothing.
inline std::map<juce::String, std::string> snapshot(const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    const std::filesystem::path root(folder.getFullPathName().toStdString());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        files[entry.path().lexically_relative(root).string()] = describeEntry(entry.path());
    return files;
}

inline void writeWav(const juce::File& file, int channels, double sampleRate, int frames)
{
    juce::AudioBuffer<float> audio(channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample(channel, i,
                            0.5f * static_cast<float>(std::sin(0.01 * (channel + 1) * i)));

    auto stream = file.createOutputStream();
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(channels), 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, frames));
}

inline std::optional<WavContents> readWav(const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader(
        juce::WavAudioFormat().createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return std::nullopt;
    WavContents wav;
    wav.channels = static_cast<int>(reader->numChannels);
    wav.sampleRate = reader->sampleRate;
    wav.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    wav.floatingPoint = reader->usesFloatingPointData;
    wav.audio.setSize(wav.channels, static_cast<int>(reader->lengthInSamples));
    reader->read(&wav.audio, 0, wav.audio.getNumSamples(), 0, true, true);
    return wav;
}

inline bool allFinite(const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(channel, i)))
                return false;
    return true;
}

class RenderToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = makeScratchFolder();
        home = folder.getSiblingFile(folder.getFileName() + "_home");
        logs = folder.getSiblingFile(folder.getFileName() + "_logs");
        ASSERT_TRUE(home.createDirectory().wasOk());
        ASSERT_TRUE(logs.createDirectory().wasOk());
    }

    void TearDown() override
    {
        for (const auto& scratch : {folder, home, logs})
            scratch.deleteRecursively();
    }

    juce::String path(const juce::String& name) const
    {
        return folder.getChildFile(name).getFullPathName();
    }

    // Runs the tool in the scratch folder, with HOME pointed at a folder of its own.
    ToolRun run(const std::vector<juce::String>& arguments) const
    {
        return runCommand({VESPERINE_RENDER_TOOL}, arguments);
    }

    // Runs the tool through a shell that limits the size of any file it writes, the way a full
    // disk stops a write part of the way through.
    ToolRun runWithFileSizeLimit(int kilobytes, const std::vector<juce::String>& arguments) const
    {
        const auto script =
            "trap '' XFSZ; ulimit -f " + std::to_string(kilobytes * 2) + "; exec \"$0\" \"$@\"";
        return runCommand({"/bin/sh", "-c", script, VESPERINE_RENDER_TOOL}, arguments);
    }

    ToolRun runCommand(std::vector<std::string> argumentStrings,
                       const std::vector<juce::String>& arguments) const
    {
        const auto pid = startCommand(std::move(argumentStrings), arguments);
        return pid > 0 ? waitForExit(pid) : ToolRun{};
    }

    // Starts the tool without waiting for it; waitForExit collects it.
    pid_t startTool(const std::vector<juce::String>& arguments) const
    {
        return startCommand({VESPERINE_RENDER_TOOL}, arguments);
    }

    ToolRun waitForExit(pid_t pid) const
    {
        ToolRun result;
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = logs.getChildFile("stdout").loadFileAsString();
        result.err = withoutProgressLines(logs.getChildFile("stderr").loadFileAsString());
        return result;
    }

    pid_t startCommand(std::vector<std::string> argumentStrings,
                       const std::vector<juce::String>& arguments) const
    {
        for (const auto& argument : arguments)
            argumentStrings.push_back(argument.toStdString());
        std::vector<char*> argv;
        for (auto& argument : argumentStrings)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        std::vector<std::string> environment;
        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (!juce::String(*variable).startsWith("HOME="))
                environment.emplace_back(*variable);
        environment.push_back("HOME=" + home.getFullPathName().toStdString());
        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        const auto outFile = logs.getChildFile("stdout").getFullPathName().toStdString();
        const auto errFile = logs.getChildFile("stderr").getFullPathName().toStdString();
        const auto workingFolder = folder.getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());

        pid_t pid = 0;
        const auto spawned =
            posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : 0;
    }

    juce::File folder, home, logs;
};
} // namespace rendertest
