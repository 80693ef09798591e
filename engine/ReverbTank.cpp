#include "engine/ReverbTank.h"

#include "engine/Avx2Kernels.h"
#include "engine/ChunkLength.h"
#include "engine/Simd.h"
#include "engine/TankLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** The two cascaded one-pole low-passes of line 0, sharing coefficient a. */
inline float lowpassTwice(float x, float a, float& lowpass1, float& lowpass2) noexcept
{
    // The second filter takes the first one's new state, so the order of the two lines matters.
    // From zero states, x = 1 and a = 0.5 give lowpass1 = 0.5 and lowpass2 = 0.25.
    lowpass1 = (x - lowpass1) * a + lowpass1;
    lowpass2 = (lowpass1 - lowpass2) * a + lowpass2;
    return lowpass2;
}

/** Line 0's blend of its unshifted (kept in line0) and shifted output, before the damping; a
    loop apart from the filters' latency chain, so it vectorises. */
inline void blendShifted(float* line0, const float* shifted, int n) noexcept
{
    // processSample uses the same two weights; they have to change together or the chunked and the
    // per-sample path would sound different.
    for (int i = 0; i < n; ++i)
        line0[i] = 0.15f * line0[i] + 0.85f * shifted[i];
}

/** The damping of both channels' line 0 with one coefficient per sample. Their filters are
    independent latency chains: in the vector forms they run side by side in the lanes of one
    register, each lane doing the scalar form's operations. */
inline void dampPair(float* left, float* right, const float* coefficients, float& left1,
                     float& left2, float& right1, float& right2, int n,
                     [[maybe_unused]] vesperine::simd::Form form) noexcept
{
    int i = 0;
#if VESPERINE_SSE2()
    if (form != vesperine::simd::Form::scalar && n > 0)
    {
        // Lane 0 holds the left filter state and lane 1 the right one; the upper two lanes are
        // padding.
        __m128 lowpass1 = _mm_setr_ps(left1, right1, 0.0f, 0.0f);
        __m128 lowpass2 = _mm_setr_ps(left2, right2, 0.0f, 0.0f);
        for (; i < n; ++i)
        {
            // _mm_load_ss zeroes the lanes above the first, so interleaving gives left, right, 0,
            // 0.
            const __m128 x = _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
            const __m128 a = _mm_set1_ps(coefficients[i]);
            // Subtract, multiply and add stay separate operations in the order of lowpassTwice, so
            // each lane rounds as the scalar code does.
            lowpass1 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, lowpass1), a), lowpass1);
            lowpass2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(lowpass1, lowpass2), a), lowpass2);
            _mm_store_ss(left + i, lowpass2);
            // _mm_store_ss writes lane 0, so the right channel's result is moved there from lane 1
            // first.
            _mm_store_ss(right + i, _mm_shuffle_ps(lowpass2, lowpass2, 1));
        }
        // The states go back to the caller once, after the last sample, ready for the next chunk.
        alignas(16) float lanes[2][4];
        _mm_store_ps(lanes[0], lowpass1);
        _mm_store_ps(lanes[1], lowpass2);
        left1 = lanes[0][0];
        right1 = lanes[0][1];
        left2 = lanes[1][0];
        right2 = lanes[1][1];
    }
#endif
    // Runs the whole chunk in the scalar form; after the vector loop i equals n and nothing is
    // left to do.
    for (; i < n; ++i)
    {
        left[i] = lowpassTwice(left[i], coefficients[i], left1, left2);
        right[i] = lowpassTwice(right[i], coefficients[i], right1, right2);
    }
}

// Cutoff in Hz, growing with the square of brightness: 0 gives 20, 0.5 gives 6265 and 1 gives
// 25000. The 20 keeps the result positive, so it never equals the -1 that marks an empty
// coefficient cache.
inline float dampingCutoff(float brightness) noexcept
{
    return brightness * 24980.0f * brightness + 20.0f;
}

inline float sizeBase(float sizeScale, float size) noexcept
{
    return sizeScale * 2.6667f * size + 0.2f;
}

/** Line k's delay in seconds: the odd lines take the offset and the modulation negated. */
inline float lineDelay(int k, float base, float offsetSeconds, float modulation) noexcept
{
    const float nominal = ReverbTank::lineFactors[k] * base;
    return (k & 1) != 0 ? nominal - offsetSeconds - modulation
                        : nominal + offsetSeconds + modulation;
}
static_assert(tankLines == ReverbTank::numLines);
} // namespace

void ReverbTank::prepare(float sampleRate, vesperine::simd::Form newForm)
{
    form = newForm;
    for (auto& line : lines)
        line.prepare(sampleRate, form);
    // Divided in double and rounded to float once. At 48000 Hz the result is about 0.000131.
    damping.twoPiOverSampleRate =
        static_cast<float>(6.283185307179586 / static_cast<double>(sampleRate));
    pitchShifter.prepare(sampleRate, form);
    sizeScale = static_cast<float>(lines[0].getMaxDelaySamples()) / lines[0].getSampleRate() *
                0.1f / 0.031f;
    if (sizeScale > 1.0f)
        sizeScale = 1.0f;
    // A coefficient computed at another rate (or before any rate) must not outlive the rate.
    damping.cachedCutoff = -1.0f;
    reset();
}

void ReverbTank::reset() noexcept
{
    // previousOutputs has to go along with the lines, or the first sample after a reset would feed
    // old sound back into empty lines. lineOutputs can stay, because it is written before it is
    // read.
    for (int k = 0; k < numLines; ++k)
    {
        lines[k].clear();
        previousOutputs[k] = 0.0f;
    }
    damping.lowpass1 = 0.0f;
    damping.lowpass2 = 0.0f;
    pitchShifter.reset();
}

float ReverbTank::dampingCoefficient(float brightness) noexcept
{
    return coefficientForCutoff(dampingCutoff(brightness));
}

float ReverbTank::coefficientForCutoff(float cutoff) noexcept
{
    // Recomputes the exponential only for a cutoff that differs from the last one. A NaN cutoff
    // equals nothing, so it is recomputed every time.
    if (!(cutoff == damping.cachedCutoff))
    {
        damping.cachedCutoff = cutoff;
        // At 48000 Hz a cutoff of 20 Hz gives about 0.0026, a heavy low-pass, and 25000 Hz about
        // 0.96, which lets nearly everything through.
        damping.coefficient = 1.0f - std::exp(-cutoff * damping.twoPiOverSampleRate);
    }
    return damping.coefficient;
}

void ReverbTank::processSample(float input, float size, float gain, float pitch, float modulation,
                               float brightness, float offsetSeconds, float& output) noexcept
{
    const float base = sizeBase(sizeScale, size);
    float rows[numLines];
    // The feedback is taken from the previous sample's outputs before any line runs, so all eight
    // lines see the same set and their order of processing has no effect on it.
    hadamardRows(previousOutputs, rows, 0.0f);

    const float y =
        lines[0].process(input + gain * rows[0], lineDelay(0, base, offsetSeconds, modulation));
    const float shifted = pitchShifter.process(y, pitch);
    lineOutputs[0] = lowpassTwice(0.15f * y + 0.85f * shifted, dampingCoefficient(brightness),
                                  damping.lowpass1, damping.lowpass2);

    for (int k = 1; k < numLines; ++k)
        lineOutputs[k] =
            lines[k].process(input + gain * rows[k], lineDelay(k, base, offsetSeconds, modulation));

    float sum = 0.0f;
    for (int k = 0; k < numLines; ++k)
    {
        previousOutputs[k] = lineOutputs[k];
        sum += lineOutputs[k];
    }
    // Eight lines at 0.5 each sum to 4 and give an output of 1.
    output = 0.25f * sum;
}

// Tells whether both tanks would get bit-identical size bases and damping coefficients from the
// same parameters, which processChunkPair relies on when it computes them for one tank and uses
// them for both. Comparing bytes rather than values makes a NaN match its own bit pattern.
bool ReverbTank::sharesSizesWith(const ReverbTank& other) const noexcept
{
    return std::memcmp(&sizeScale, &other.sizeScale, sizeof sizeScale) == 0 &&
           std::memcmp(&damping.twoPiOverSampleRate, &other.damping.twoPiOverSampleRate,
                       sizeof damping.twoPiOverSampleRate) == 0;
}

// Fills outputs with the chunk's line reads and tells whether they may be used. Being const, it
// leaves the tank as it was, so after a false result the caller can drop outputs and run the same
// samples again.
bool ReverbTank::readLines(const float* base, const float* modulation,
                           const float* negatedModulation, float offsetSeconds,
                           ChunkOutputs& outputs, int n) const noexcept
{
    // All reads of the chunk come before its writes. That is the per-sample order exactly while
    // every line's delay exceeds the chunk (a read then only sees samples written before the
    // chunk); when one does not, the chunk runs sample by sample. The odd lines subtract the
    // offset and the modulation, which is adding their negations, bit for bit.
    float factors[numLines], offsets[numLines], shortest[numLines];
    const float* modulations[numLines];
    float* reads[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        const bool odd = (k & 1) != 0;
        factors[k] = lineFactors[k];
        offsets[k] = odd ? -offsetSeconds : offsetSeconds;
        modulations[k] = odd ? negatedModulation : modulation;
        // Slot 0 takes the last output of the chunk before, and the reads start at slot 1. The
        // same row then serves as this sample's outputs and, one slot earlier, as the feedback
        // from the sample before.
        outputs[k][0] = previousOutputs[k];
        reads[k] = outputs[k] + 1;
    }
    DelayLine::readBlocks(lines, numLines, {base, factors, offsets, modulations}, reads, shortest,
                          n);
    bool readsPrecedeWrites = true;
    for (int k = 0; k < numLines; ++k)
        // A line without memory reads silence in either order.
        if (lines[k].hasBuffer() && shortest[k] < static_cast<float>(n) + 2.0f)
            readsPrecedeWrites = false;
    return readsPrecedeWrites;
}

void ReverbTank::processSamples(const float* input, const float* size, const float* feedbackGain,
                                const float* pitch, const float* modulation,
                                const float* brightness, float offsetSeconds, float* output,
                                int n) noexcept
{
    // Each sample's writes are done before the next sample's reads, so a line shorter than the
    // chunk still hears what was written within it.
    for (int i = 0; i < n; ++i)
        processSample(input[i], size[i], feedbackGain[i], pitch[i], modulation[i], brightness[i],
                      offsetSeconds, output[i]);
}

// Fills coefficients for at most chunkLength samples, the size of the local array, with the values
// dampingCoefficient would give one by one.
void ReverbTank::dampingCoefficients(const float* brightness, float* coefficients, int n) noexcept
{
    // Brightness mostly holds still for a whole chunk, and then the cached coefficient serves
    // every sample: the loops up to that test vectorise, the exp never runs.
    float cutoffs[vesperine::chunkLength];
    for (int i = 0; i < n; ++i)
        cutoffs[i] = dampingCutoff(brightness[i]);
    const float cached = damping.cachedCutoff;
    int moved = 0;
    // Collects the differences without leaving the loop early. A NaN cutoff counts as moved.
    for (int i = 0; i < n; ++i)
        moved |= cutoffs[i] == cached ? 0 : 1;
    if (moved == 0)
    {
        std::fill(coefficients, coefficients + n, damping.coefficient);
        return;
    }
    // The cache still works within this loop: cutoffs of 100, 100, 200 after a cached 100 cost one
    // exponential.
    for (int i = 0; i < n; ++i)
        coefficients[i] = coefficientForCutoff(cutoffs[i]);
}

void ReverbTank::feedBackAndMix(ChunkOutputs& outputs, const float* input,
                                const float* feedbackGain, float* output, int n) noexcept
{
    // Each line's inputs go straight into its buffer where they fit before its end; only the
    // lines whose chunk wraps take them through a copy. Every read of the chunk is done by now.
    float lineInputs[numLines][vesperine::chunkLength];
    const float* previous[numLines];
    const float* current[numLines];
    float* inputs[numLines];
    bool direct[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        // Both pointers lead into the same row, one sample apart: previous[k][i] is the output
        // that came just before current[k][i].
        previous[k] = outputs[k];
        current[k] = outputs[k] + 1;
        inputs[k] = lines[k].nextSlots(n);
        direct[k] = inputs[k] != nullptr;
        if (!direct[k])
            inputs[k] = lineInputs[k];
    }
    int i = 0;
#if VESPERINE_AVX2()
    // The kernel returns how many samples it has done; the loops below go on from there.
    if (form == vesperine::simd::Form::avx2)
        i = vesperine::avx2::tankFeedbackAndMix(previous, input, feedbackGain, inputs, current,
                                                output, n);
#endif
#if VESPERINE_SSE2()
    // Takes groups of four from wherever i stands. Starting at 0 with n = 14, it covers samples 0
    // to 11 and leaves 12 and 13 to the loop after it.
    for (; form != vesperine::simd::Form::scalar && i + 4 <= n; i += 4)
    {
        feedbackLanes(previous, input, feedbackGain, inputs, i, _mm_setzero_ps());
        mixLanes(current, output, i, _mm_setzero_ps(), _mm_set1_ps(0.25f));
    }
#endif
    for (; i < n; ++i)
    {
        feedbackLanes(previous, input, feedbackGain, inputs, i, 0.0f);
        mixLanes(current, output, i, 0.0f, 0.25f);
    }

    for (int k = 0; k < numLines; ++k)
    {
        // A direct line already holds its new samples and just has to move past them. Its row of
        // lineInputs was never filled, so writing that would put garbage into the line.
        if (direct[k])
            lines[k].skipWritten(n);
        else
            lines[k].writeBlock(lineInputs[k], n);
        // Leaves the state just as processSample would after the chunk's last sample, so the next
        // chunk may take either path.
        previousOutputs[k] = current[k][n - 1];
        lineOutputs[k] = current[k][n - 1];
    }
}

void ReverbTank::finishChunk(ChunkOutputs& outputs, const float* input, const float* feedbackGain,
                             const float* pitch, const float* brightness, float* output,
                             int n) noexcept
{
    // Skips slot 0, which holds the previous chunk's final output: that one has been damped
    // already and must not be filtered twice.
    float* const line0 = outputs[0] + 1;
    float shifted[vesperine::chunkLength], coefficients[vesperine::chunkLength];
    // The shifted signal goes to an array of its own because the blend still needs the unshifted
    // one in line0.
    pitchShifter.processBlock(line0, pitch, shifted, n);
    dampingCoefficients(brightness, coefficients, n);
    blendShifted(line0, shifted, n);
    // The filter states live in locals here: as members they would be stored every sample.
    float lowpass1 = damping.lowpass1, lowpass2 = damping.lowpass2;
    for (int i = 0; i < n; ++i)
        line0[i] = lowpassTwice(line0[i], coefficients[i], lowpass1, lowpass2);
    damping.lowpass1 = lowpass1;
    damping.lowpass2 = lowpass2;
    feedBackAndMix(outputs, input, feedbackGain, output, n);
}

void ReverbTank::processChunk(const float* input, const float* size, const float* feedbackGain,
                              const float* pitch, const float* modulation, const float* brightness,
                              float offsetSeconds, float* output, int n) noexcept
{
    float base[vesperine::chunkLength], negatedModulation[vesperine::chunkLength];
    for (int i = 0; i < n; ++i)
    {
        base[i] = sizeBase(sizeScale, size[i]);
        // The odd lines all take the modulation negated, so it is worked out once for them.
        negatedModulation[i] = -modulation[i];
    }
    ChunkOutputs outputs;
    if (!readLines(base, modulation, negatedModulation, offsetSeconds, outputs, n))
        processSamples(input, size, feedbackGain, pitch, modulation, brightness, offsetSeconds,
                       output, n);
    else
        finishChunk(outputs, input, feedbackGain, pitch, brightness, output, n);
}

// The two-tank form of processChunk. It requires that sharesSizesWith holds for the tanks, since
// it uses the left one's size scale and damping coefficients for both.
void ReverbTank::processChunkPair(ReverbTank& left, ReverbTank& right, const float* inputLeft,
                                  const float* inputRight, const float* size,
                                  const float* feedbackGain, const float* pitch,
                                  const float* modulation, const float* brightness,
                                  float offsetLeft, float offsetRight, float* outputLeft,
                                  float* outputRight, int n) noexcept
{
    float base[vesperine::chunkLength], negatedModulation[vesperine::chunkLength];
    for (int i = 0; i < n; ++i)
    {
        base[i] = sizeBase(left.sizeScale, size[i]);
        negatedModulation[i] = -modulation[i];
    }
    ChunkOutputs outputsLeft, outputsRight;
    const bool blockLeft =
        left.readLines(base, modulation, negatedModulation, offsetLeft, outputsLeft, n);
    const bool blockRight =
        right.readLines(base, modulation, negatedModulation, offsetRight, outputsRight, n);
    if (!blockLeft || !blockRight)
    {
        // With the tanks on different paths nothing is shared any more: each finishes alone with
        // its own shifter and damping, and a tank whose reads are valid still keeps them.
        if (blockLeft)
            left.finishChunk(outputsLeft, inputLeft, feedbackGain, pitch, brightness, outputLeft,
                             n);
        else
            left.processSamples(inputLeft, size, feedbackGain, pitch, modulation, brightness,
                                offsetLeft, outputLeft, n);
        if (blockRight)
            right.finishChunk(outputsRight, inputRight, feedbackGain, pitch, brightness,
                              outputRight, n);
        else
            right.processSamples(inputRight, size, feedbackGain, pitch, modulation, brightness,
                                 offsetRight, outputRight, n);
        return;
    }

    float* const line0Left = outputsLeft[0] + 1;
    float* const line0Right = outputsRight[0] + 1;
    float shiftedLeft[vesperine::chunkLength], shiftedRight[vesperine::chunkLength];
    PitchShifter::processPair(left.pitchShifter, right.pitchShifter, line0Left, line0Right, pitch,
                              shiftedLeft, shiftedRight, n);
    // One coefficient for both: it follows from the cutoff and the rate alone.
    float coefficients[vesperine::chunkLength];
    left.dampingCoefficients(brightness, coefficients, n);
    // Cutoff and coefficient are copied together. With the cutoff alone, the right tank would
    // later find a match in its cache and return a coefficient belonging to another cutoff.
    right.damping.cachedCutoff = left.damping.cachedCutoff;
    right.damping.coefficient = left.damping.coefficient;
    blendShifted(line0Left, shiftedLeft, n);
    blendShifted(line0Right, shiftedRight, n);
    // The states go through locals: as members they would be stored every sample.
    float left1 = left.damping.lowpass1, left2 = left.damping.lowpass2;
    float right1 = right.damping.lowpass1, right2 = right.damping.lowpass2;
    dampPair(line0Left, line0Right, coefficients, left1, left2, right1, right2, n, left.form);
    left.damping.lowpass1 = left1;
    left.damping.lowpass2 = left2;
    right.damping.lowpass1 = right1;
    right.damping.lowpass2 = right2;

    left.feedBackAndMix(outputsLeft, inputLeft, feedbackGain, outputLeft, n);
    right.feedBackAndMix(outputsRight, inputRight, feedbackGain, outputRight, n);
}

void ReverbTank::process(const float* input, const float* size, const float* feedbackGain,
                         const float* pitch, const float* modulation, const float* brightness,
                         float offsetSeconds, float* output, int numSamples) noexcept
{
    // Every array moves on by the same start, and the last chunk takes what remains. A count of
    // zero or less runs nothing, so processChunk always gets an n of at least 1.
    for (int start = 0; start < numSamples; start += vesperine::chunkLength)
        processChunk(input + start, size + start, feedbackGain + start, pitch + start,
                     modulation + start, brightness + start, offsetSeconds, output + start,
                     std::min(vesperine::chunkLength, numSamples - start));
}

void ReverbTank::processPair(ReverbTank& left, ReverbTank& right, const float* inputLeft,
                             const float* inputRight, const float* size, const float* feedbackGain,
                             const float* pitch, const float* modulation, const float* brightness,
                             float offsetLeft, float offsetRight, float* outputLeft,
                             float* outputRight, int numSamples) noexcept
{
    // The tanks share no state, so running them chunk by chunk in step gives each one's output
    // unchanged.
    const bool shared = left.sharesSizesWith(right);
    // One test of shared serves the whole block, as the values it compares are set in prepare and
    // not while processing.
    for (int start = 0; start < numSamples; start += vesperine::chunkLength)
    {
        const int n = std::min(vesperine::chunkLength, numSamples - start);
        if (shared)
            processChunkPair(left, right, inputLeft + start, inputRight + start, size + start,
                             feedbackGain + start, pitch + start, modulation + start,
                             brightness + start, offsetLeft, offsetRight, outputLeft + start,
                             outputRight + start, n);
        else
        {
            // Tanks with different scales or rates each work out their own size base and
            // coefficients, over the same chunk bounds as the shared path.
            left.processChunk(inputLeft + start, size + start, feedbackGain + start, pitch + start,
                              modulation + start, brightness + start, offsetLeft,
                              outputLeft + start, n);
            right.processChunk(inputRight + start, size + start, feedbackGain + start,
                               pitch + start, modulation + start, brightness + start, offsetRight,
                               outputRight + start, n);
        }
    }
}
