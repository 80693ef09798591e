#include "tools/OfflineRenderer.h"
#include "tools/RenderOptions.h"
#include "tools/RenderProgress.h"
#include "tools/TemporaryOutputFile.h"

#include <juce_events/juce_events.h>

#include <exception>
#include <iostream>
#include <unistd.h>

// vesperine-render: renders a WAV file, or the built-in test signal, through the reverb.
int main(int argc, char** argv)
{
    using namespace quillwave::render;

    // The processor expects the framework's message manager, as it has inside a host.
    const juce::ScopedJuceInitialiser_GUI framework;

    const std::vector<juce::String> arguments(argv + 1, argv + argc);
    const auto commandLine = parseCommandLine(arguments, juce::File::getCurrentWorkingDirectory());
    if (commandLine.helpRequested)
    {
        std::cout << getUsageText();
        return 0;
    }
    if (!commandLine.options)
    {
        std::cerr << "vesperine-render: " << commandLine.error << "\n";
        return 2;
    }

    deleteTemporaryOutputsOnInterrupt();
    OfflineRenderer renderer(*commandLine.options);
    RenderProgress progress(std::cerr, isatty(STDERR_FILENO) != 0);
    auto result = juce::Result::ok();
    try
    {
        result = renderer.run([&progress](double done) { progress.update(done); });
    }
    catch (const std::exception& error)
    {
        // Caught here so that the stack unwinds and the temporary outputs are deleted; an
        // exception that escapes main ends the process without that.
        result = juce::Result::fail(juce::String("the render stopped: ") + error.what());
    }
    progress.finish();
    if (result.failed())
    {
        std::cerr << "vesperine-render: " << result.getErrorMessage() << "\n";
        return 1;
    }

    const auto& summary = renderer.getSummary();
    std::cout << "Wrote " << commandLine.options->output.getFullPathName() << " ("
              << summary.channels << (summary.channels == 1 ? " channel, " : " channels, ")
              << summary.sampleRate << " Hz, "
              << juce::String(static_cast<double>(summary.frames) / summary.sampleRate, 2)
              << " s)\n";
    return 0;
}
