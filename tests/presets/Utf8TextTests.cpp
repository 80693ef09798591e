/*
 * Checks which byte sequences pass as UTF-8 and that bytes which do not pass leave the processor
 * untouched, whether they arrive as host state or as a preset file. A table fixes the answer for
 * chosen sequences. For cut and mutated input the expected answer comes from referenceValid, a
 * second decoder written for these tests, so that a mistake in the tested code is not repeated in
 * the expectation. The processor is given known values and a known path first, and these must
 * survive each refused input.
 */
#include "PresetTestSupport.h"

#include "presets/Utf8Text.h"
#include "presets/XmlNestingLimit.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
using namespace presettest;

struct Utf8Case
{
    const char* name;
    // Filled from plain literals in the table, which end at their first zero byte; input with a
    // zero byte inside needs a test of its own.
    std::string bytes;
    bool valid;
};

std::ostream& operator<<(std::ostream& out, const Utf8Case& c)
{
    return out << c.name;
}

class Utf8Bytes : public testing::TestWithParam<Utf8Case>
{
};

TEST_P(Utf8Bytes, AreTakenOnlyWhenWellFormed)
{
    const auto& c = GetParam();
    // Both functions must give the same verdict for each case in the table. Where text comes back,
    // turning it into bytes again must yield the input exactly, so nothing may be replaced or
    // dropped.
    EXPECT_EQ(quillwave::isValidUtf8(c.bytes.data(), c.bytes.size()), c.valid);
    const auto text = quillwave::textFromUtf8(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(text.has_value(), c.valid);
    if (text)
    {
        EXPECT_EQ(text->toStdString(), c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Bytes,
                         testing::Values(Utf8Case{"Empty", "", true},
                                         Utf8Case{"Ascii", "<a x=\"1\"/>", true},
                                         Utf8Case{"TwoBytes", "\xc3\xa9", true},
                                         Utf8Case{"ThreeBytes", "\xe2\x82\xac", true},
                                         Utf8Case{"FourBytes", "\xf0\x9d\x84\x9e", true},
                                         Utf8Case{"HighestCodePoint", "\xf4\x8f\xbf\xbf", true},
                                         Utf8Case{"LastBeforeSurrogates", "\xed\x9f\xbf", true},
                                         Utf8Case{"FirstAfterSurrogates", "\xee\x80\x80", true},
                                         Utf8Case{"EndsInsideAFourByteSequence", "abc\xf4", false},
                                         Utf8Case{"EndsAfterTwoOfFourBytes", "abc\xf0\x9d", false},
                                         Utf8Case{"EndsAfterTwoOfThreeBytes", "abc\xe2\x82", false},
                                         Utf8Case{"EndsInsideATwoByteSequence", "abc\xc3", false},
                                         Utf8Case{"LoneContinuation", "a\x80", false},
                                         Utf8Case{"OverlongSlash", "\xc0\xaf", false},
                                         Utf8Case{"OverlongTwoByteLead", "\xc1\xbf", false},
                                         Utf8Case{"OverlongThreeBytes", "\xe0\x80\xaf", false},
                                         Utf8Case{"OverlongFourBytes", "\xf0\x80\x80\xaf", false},
                                         Utf8Case{"Surrogate", "\xed\xa0\x80", false},
                                         Utf8Case{"LastSurrogate", "\xed\xbf\xbf", false},
                                         Utf8Case{"AboveUnicode", "\xf4\x90\x80\x80", false},
                                         Utf8Case{"FiveByteLead", "\xf8\x88\x80\x80\x80", false},
                                         Utf8Case{"ByteFF", "\xff", false},
                                         Utf8Case{"MissingContinuation", "\xe2\x28\xa1", false},
                                         Utf8Case{"Latin1", "caf\xe9", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The explicit length of 9 counts four bytes, the zero and four more; without it the string would
// end after the first element. The two functions differ on purpose here: the check accepts the
// bytes, the conversion does not.
TEST(Utf8Text, AZeroByteIsRefusedThoughItIsUtf8)
{
    // The framework's strings would end at the zero byte and drop what follows it.
    const std::string bytes("<a/>\0<b/>", 9);
    EXPECT_TRUE(quillwave::isValidUtf8(bytes.data(), bytes.size()));
    EXPECT_FALSE(quillwave::textFromUtf8(bytes.data(), bytes.size()).has_value());
}

/** An independent reading of UTF-8: decode each sequence by its lead byte, then check the code
    point against the forms and ranges the standard allows. */
bool referenceValid(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative,
        // pass as below 0x80 and count as ASCII.
        const auto lead = (unsigned char)bytes[i];
        // The leading bits give the length. Continuation bytes 0x80 to 0xBF and bytes from 0xF8
        // upwards match no pattern and get 0, which is refused.
        int length = lead < 0x80         ? 1
                     : lead >> 5 == 0x6  ? 2
                     : lead >> 4 == 0xE  ? 3
                     : lead >> 3 == 0x1E ? 4
                                         : 0;
        // Comes before the continuation bytes are read, so the loop below stays inside the string.
        // For abc followed by 0xF4, i is 3 and the length 4; 7 is more than the 4 bytes there are.
        if (length == 0 || i + (size_t)length > bytes.size())
            return false;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        long code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
        {
            const auto next = (unsigned char)bytes[i + (size_t)k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. The
        // bytes 0xC0 0xAF decode to 0x2F, below the 0x80 a two-byte form must reach, so they are
        // refused as overlong. The entries for 0 and 1 let every single byte below 0x80 through.
        static const long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < shortest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += (size_t)length;
    }
    return true;
}

TEST(ParserFuzz, TruncatedAndMutatedUtf8NeverReachesTheParser)
{
    // A state rich in multi-byte characters, cut at every length and mutated byte by byte. Each
    // cut is copied into a block of its own size, so that a read past its end is caught by the
    // address sanitizer.
    const std::string state = "<Quillwave presetPath=\"/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9d\x84\x9e"
                              "/\xf4\x8f\xbf\xbf.qw\"><Parameters><PARAM id=\"Size\" "
                              "value=\"7\"/></Parameters></Quillwave>";
    QuillwaveTemplateAudioProcessor processor;
    setValues(processor, nonDefaultValues());
    auto& presets = processor.getPresetManager();
    presets.setCurrentPresetPath("/x/Before.qw");

    const auto restore = [&](const std::string& text)
    {
        const auto chunk = stateChunk(text, false);
        std::vector<char> exact(chunk.begin(), chunk.end());
        processor.setStateInformation(exact.data(), (int)exact.size());
    };

    // Stops one short of the full text. Each cut therefore lacks at least the last closing
    // bracket, so none may change the processor, even where the cut is valid UTF-8.
    for (size_t length = 0; length < state.size(); ++length)
    {
        const auto cut = state.substr(0, length);
        SCOPED_TRACE(length);
        std::vector<char> exact(cut.begin(), cut.end());
        // At length 0 the vector's data() may be null, so the check has to accept a null pointer
        // with size 0 and call it valid, as the reference does.
        ASSERT_EQ(quillwave::isValidUtf8(exact.data(), exact.size()), referenceValid(cut));
        restore(cut);
        expectValues(processor, nonDefaultValues());
        ASSERT_EQ(presets.getCurrentPresetPath(), "/x/Before.qw");
    }

    // A fixed seed gives the same rounds on each run, so the round number in a failure trace is
    // enough to find the input again.
    std::mt19937 random{1229};
    for (int round = 0; round < 20000; ++round)
    {
        auto mutated = state;
        for (auto changes = 1 + random() % 3; changes > 0; --changes)
            mutated[random() % mutated.size()] = (char)(0x80 + random() % 0x80);
        // Keeps anything from no bytes to all of them, so some rounds test the mutations without a
        // cut.
        mutated.resize(random() % (mutated.size() + 1));
        SCOPED_TRACE(round);
        std::vector<char> exact(mutated.begin(), mutated.end());
        const bool valid = referenceValid(mutated) && mutated.find('\0') == std::string::npos;
        ASSERT_EQ(quillwave::textFromUtf8(exact.data(), exact.size()).has_value(), valid);
        restore(mutated);
        // A valid mutant may be a complete document and load, for instance with a changed path, so
        // nothing is asserted about its effect; it only has to return.
        if (!valid)
        {
            expectValues(processor, nonDefaultValues());
            ASSERT_EQ(presets.getCurrentPresetPath(), "/x/Before.qw");
        }
        // Undoes whatever a valid mutant loaded, so that the next round's check starts from known
        // values again.
        setValues(processor, nonDefaultValues());
        presets.setCurrentPresetPath("/x/Before.qw");
    }
}

TEST(ParserFuzz, PresetFilesThatAreNotUtf8ChangeNothing)
{
    QuillwaveTemplateAudioProcessor processor;
    setValues(processor, nonDefaultValues());
    auto& presets = processor.getPresetManager();
    AlertRecorder alerts{presets};
    presets.setCurrentPresetPath("/x/Before.qw");
    TemporaryFolder folder;
    const auto file = folder.child("Cut.qw");
    // Must be longer than 60 bytes, because the damage below is inserted at offset 60 and substr
    // throws beyond the end.
    const std::string text = presetText(record("Size", "7")).toStdString();
    // Windows-1252 in a value, a cut-off sequence and a surrogate, each where it is read.
    for (const std::string& damaged : {text + "\xf4", text.substr(0, 60) + "\xe9" + text.substr(60),
                                       text.substr(0, 60) + "\xed\xa0\x80" + text.substr(60)})
    {
        ASSERT_TRUE(file.replaceWithData(damaged.data(), damaged.size()));
        presets.loadPreset(file);
        expectValues(processor, nonDefaultValues());
        EXPECT_EQ(presets.getCurrentPresetPath(), "/x/Before.qw");
    }
    EXPECT_TRUE(alerts.alerts.empty());

    // The framework's own file reading drops a UTF-8 byte-order mark, and so does ours.
    const auto marked = "\xef\xbb\xbf" + text;
    ASSERT_TRUE(file.replaceWithData(marked.data(), marked.size()));
    presets.loadPreset(file);
    // The same text loads here with only the mark in front of it, which shows that the copies
    // above were refused for their added bytes and not for the document itself.
    EXPECT_FLOAT_EQ(value(processor, "Size"), 7.0f);
}
} // namespace
