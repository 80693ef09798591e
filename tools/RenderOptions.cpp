/*
 * Turns the program's arguments into either a filled RenderOptions, a request for help or one
 * error message. A reader object walks the list once with a shared index, which the main loop and
 * the option handlers both advance. Handlers write straight into the options or set a shared error
 * text, and a non-empty error ends the walk. Plain file names are only collected on the way,
 * because which one is the output is known only once they have all been seen.
 */
#include "tools/RenderOptions.h"

#include <charconv>
#include <cmath>
#include <string>

namespace quillwave::render
{
namespace
{
// Whole-string number parsing in the C locale: "12abc", "" and " 12" are not numbers.
template <typename Number>
std::optional<Number> parseNumber(const juce::String& text)
{
    std::string digits = text.toStdString();
    // std::from_chars takes a minus sign but no plus, so one leading plus is dropped: "+5" is read
    // as "5". "+-5" keeps its plus and "++5" becomes "+5", so both are still refused.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.erase(0, 1);
    Number value{};
    const auto* const end = digits.data() + digits.size();
    const auto [last, error] = std::from_chars(digits.data(), end, value);
    // Text that overflows the type sets `error`, and `last` short of the end means unread
    // characters: "1.5" read as an int stops at the point and is refused.
    if (digits.empty() || error != std::errc() || last != end)
        return std::nullopt;
    // from_chars also reads "inf" and "nan" as floating-point numbers. They must be stopped here
    // because --set applies no range check of its own.
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

juce::String quoted(const juce::String& text)
{
    return "'" + text + "'";
}

// Reads one command line per object: read() rewinds `next` but does not clear `error`.
class CommandLineReader
{
public:
    CommandLineReader(const std::vector<juce::String>& argumentsToRead, const juce::File& folder)
        : arguments(argumentsToRead), workingDirectory(folder)
    {
    }

    ParsedCommandLine read()
    {
        ParsedCommandLine result;
        std::vector<juce::File> files;
        RenderOptions options;

        // Help is looked for before anything else is read, so it wins over mistakes elsewhere on
        // the line, and even where an option expects its value, as in "--state --help".
        for (const auto& argument : arguments)
        {
            if (argument == "-h" || argument == "--help")
            {
                result.helpRequested = true;
                return result;
            }
        }

        // There is no step in the loop header because an option with a value consumes two
        // arguments. Stopping at the first error keeps a later one from replacing its message.
        for (next = 0; next < arguments.size() && error.isEmpty();)
        {
            const auto argument = arguments[next++];
            // A leading dash always means an option here, so a file called "-a.wav" has to be
            // given as "./-a.wav". Values with a dash do not come past this test, as takeValue()
            // has already consumed them.
            if (argument.startsWith("-"))
                readOption(argument, options);
            else if (argument.isEmpty())
                error = "a file name is empty";
            else
                files.push_back(workingDirectory.getChildFile(argument));
        }

        if (error.isEmpty())
            assignFiles(files, options);

        // Options read before an error are dropped, so a caller cannot get a half-filled set.
        if (error.isNotEmpty())
            result.error = error;
        else
            result.options = options;
        return result;
    }

private:
    // Takes the next argument whatever it looks like: in "--out --block 64" the value of --out is
    // "--block", which readOutputChannels() then refuses.
    std::optional<juce::String> takeValue(const juce::String& option)
    {
        if (next < arguments.size())
            return arguments[next++];
        error = "option " + option + " needs a value";
        return std::nullopt;
    }

    // Names must match in full, so "--out=2" is an unknown option. When an option is repeated the
    // last value stands, except for --set, which adds an entry each time.
    void readOption(const juce::String& option, RenderOptions& options)
    {
        if (option == "--out")
            readValue(option, [&](const auto& v) { readOutputChannels(v, options); });
        else if (option == "--block")
            readValue(option, [&](const auto& v) { readBlockSize(v, options); });
        else if (option == "--tail")
            readValue(option, [&](const auto& v) { readTail(v, options); });
        else if (option == "--format")
            readValue(option, [&](const auto& v) { readFormat(v, options); });
        else if (option == "--set")
            readValue(option, [&](const auto& v) { readSetting(v, options); });
        else if (option == "--state")
            readValue(option, [&](const auto& v) { options.stateFile = readPath(option, v); });
        else if (option == "--save-state")
            readValue(option, [&](const auto& v) { options.saveStateFile = readPath(option, v); });
        else
            error = "unknown option " + quoted(option) + " (see --help)";
    }

    template <typename Reader>
    void readValue(const juce::String& option, Reader&& reader)
    {
        // When the value is missing, takeValue() has already set the error and the reader is not
        // called.
        if (const auto value = takeValue(option))
            reader(*value);
    }

    void readOutputChannels(const juce::String& value, RenderOptions& options)
    {
        const auto channels = parseNumber<int>(value);
        // An empty optional equals neither number, so text that is not a number ends in the error
        // branch too.
        if (channels == 1 || channels == 2)
            options.outputChannels = *channels;
        else
            error = "--out takes 1 or 2, not " + quoted(value);
    }

    void readBlockSize(const juce::String& value, RenderOptions& options)
    {
        const auto size = parseNumber<int>(value);
        if (size && *size >= minimumBlockSize && *size <= maximumBlockSize)
            options.blockSize = *size;
        else
            error = "--block takes a whole number of samples from " +
                    juce::String(minimumBlockSize) + " to " + juce::String(maximumBlockSize) +
                    ", not " + quoted(value);
    }

    void readTail(const juce::String& value, RenderOptions& options)
    {
        const auto seconds = parseNumber<double>(value);
        if (seconds && *seconds >= 0.0 && *seconds <= maximumTailSeconds)
            options.tailSeconds = *seconds;
        else
            error = "--tail takes seconds from 0 to " + juce::String(maximumTailSeconds) +
                    ", not " + quoted(value);
    }

    void readFormat(const juce::String& value, RenderOptions& options)
    {
        if (value == "float")
            options.format = SampleFormat::float32;
        else if (value == "24")
            options.format = SampleFormat::int24;
        else
            error = "--format takes float or 24, not " + quoted(value);
    }

    void readSetting(const juce::String& value, RenderOptions& options)
    {
        // The split is at the first '=': "Decay=60" gives "Decay" and 60, while "a=b=3" leaves
        // "b=3", which is not a number. Without any '=' this returns the whole text, hence the
        // separate containsChar() test.
        const auto id = value.upToFirstOccurrenceOf("=", false, false);
        if (!value.containsChar('=') || id.isEmpty())
        {
            error = "--set takes ID=VALUE, not " + quoted(value);
            return;
        }
        const auto text = value.fromFirstOccurrenceOf("=", false, false);
        if (const auto number = parseNumber<double>(text))
            options.settings.push_back({id, *number});
        else
            error = "--set " + id + " takes a number, not " + quoted(text);
    }

    // On an empty value the returned default file would read as "not given", but the error set
    // here makes read() discard the options.
    juce::File readPath(const juce::String& option, const juce::String& value)
    {
        if (value.isEmpty())
        {
            error = "option " + option + " needs a file name";
            return {};
        }
        return workingDirectory.getChildFile(value);
    }

    void assignFiles(const std::vector<juce::File>& files, RenderOptions& options)
    {
        if (files.empty())
            error = "no output file given (see --help)";
        else if (files.size() > 2)
            error = "too many file names: give at most an input and an output (see --help)";
        else
        {
            // The last name is the output. A single name therefore leaves `input`
            // default-constructed, which selects the built-in signal.
            options.output = files.back();
            if (files.size() == 2)
                options.input = files.front();
        }
    }

    // Refers to the caller's list, which must outlive the reader.
    const std::vector<juce::String>& arguments;
    const juce::File workingDirectory;
    // Index of the first argument not yet consumed.
    size_t next = 0;
    // Empty as long as nothing has gone wrong; read() tests it to go on or stop.
    juce::String error;
};
} // namespace

ParsedCommandLine parseCommandLine(const std::vector<juce::String>& arguments,
                                   const juce::File& workingDirectory)
{
    return CommandLineReader(arguments, workingDirectory).read();
}

juce::String getUsageText()
{
    // The limits and defaults are written out as text here, so a change to the constants or to
    // RenderOptions needs the same change in these lines.
    return "Usage: vesperine-render [INPUT.wav] OUTPUT.wav [options]\n"
           "\n"
           "Renders INPUT.wav (mono or stereo) through the Vesperine v2 reverb and writes\n"
           "OUTPUT.wav at the input's sample rate. Without INPUT.wav it renders a built-in\n"
           "one-second mono drum pattern at 48 kHz.\n"
           "\n"
           "INPUT.wav may hold 8-, 16-, 24- or 32-bit integer or 32-bit float samples.\n"
           "OUTPUT.wav and --save-state replace only regular files (through a symbolic\n"
           "link, the file it names); a folder, device, pipe or socket is refused.\n"
           "\n"
           "Options:\n"
           "  --out 1|2            output channels (default 2; stereo input needs 2)\n"
           "  --block N            block size in samples, 1 to 1048576 (default 512)\n"
           "  --tail SECONDS       silence rendered after the input, 0 to 3600 (default 5)\n"
           "  --format float|24    32-bit float or 24-bit integer samples (default float)\n"
           "  --set ID=VALUE       set a parameter by its plain value, e.g. --set Decay=60;\n"
           "                       may be repeated; applied after --state\n"
           "  --state FILE         restore a state saved with --save-state\n"
           "  --save-state FILE    save the processor's state as used for the render\n"
           "  -h, --help           show this text\n";
}
} // namespace quillwave::render
