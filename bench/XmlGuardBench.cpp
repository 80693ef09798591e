// Time of the check that outside XML passes before the framework's parser sees it, on texts
// built to make a careless check slow: long runs of the constructs whose ends it searches for,
// each ending in what makes it refuse the text, so the whole text is read. The complexity fit
// shows the time growing in proportion to the length.
#include "presets/NumberText.h"
#include "presets/XmlNestingLimit.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String repeated(const char* piece, benchmark::State& state)
{
    return juce::String::repeatedString(piece, static_cast<int>(state.range(0)));
}

void measure(benchmark::State& state, const juce::String& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quillwave::measureXmlNestingDepth(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.getNumBytesAsUTF8()));
    state.SetComplexityN(state.range(0));
}

void instructionsThenText(benchmark::State& state)
{
    measure(state, "<a>" + repeated("<?p?> <!--c--> ", state) + "t</a>");
}

void unterminatedComments(benchmark::State& state)
{
    measure(state, "<a>" + repeated("<!--", state));
}

void siblingsWithReferences(benchmark::State& state)
{
    measure(state, "<a>" + repeated("<b x=\"&amp;&#x41;\">&lt;</b>", state) + "<c>");
}

void nestingBeyondTheLimit(benchmark::State& state)
{
    measure(state, repeated("<a>", state));
}

void numberWithManyDigits(benchmark::State& state)
{
    const auto text = "0." + repeated("0", state) + "5e" + juce::String(state.range(0) + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(quillwave::parseNumberText(text));
    state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(instructionsThenText)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 16)
    ->Complexity(benchmark::oN);
BENCHMARK(unterminatedComments)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 16)
    ->Complexity(benchmark::oN);
BENCHMARK(siblingsWithReferences)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 16)
    ->Complexity(benchmark::oN);
BENCHMARK(nestingBeyondTheLimit)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 16)
    ->Complexity(benchmark::oN);
BENCHMARK(numberWithManyDigits)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 16)
    ->Complexity(benchmark::oN);
