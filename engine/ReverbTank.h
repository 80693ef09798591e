#pragma once

#include "engine/ChunkLength.h"
#include "engine/CodeLayout.h"
#include "engine/DelayLine.h"
#include "engine/PitchShifter.h"

/** One channel of late reverberation: eight interpolating delay lines fed back into each other
    through an 8 x 8 Hadamard matrix scaled by a per-sample gain. Line 0 is pitch shifted, blended
    with its unshifted self and darkened by two one-pole low-passes that follow Brightness. */
class ReverbTank
{
public:
    static constexpr int numLines = 8;

    /** Sizes every line and the shifter for the rate, clears them, and makes the damping
        recompute its coefficient for the new rate; the network runs in the given form. */
    void prepare(float sampleRate, vesperine::simd::Form newForm = vesperine::simd::chooseForm());

    /** Clears the audio history (lines, feedback, filters, shifter); sizes and the damping
        coefficient stay. */
    void reset() noexcept;

    /** Runs the network over one block. size and brightness are 0..1, feedbackGain the matrix
        gain, pitch in semitones, modulation and offsetSeconds delay offsets in seconds (entering
        the even lines with a plus sign and the odd lines with a minus sign). */
    void process(const float* input, const float* size, const float* feedbackGain,
                 const float* pitch, const float* modulation, const float* brightness,
                 float offsetSeconds, float* output, int numSamples) noexcept;

    /** Runs a left and a right tank on the same parameters, each with its own input and delay
        offset, chunk by chunk in step. What both compute alike (the size base, the pitch
        shifter's heads while they stand together, the damping coefficient) is worked out once;
        each output is exactly that of its own process call. */
    static void processPair(ReverbTank& left, ReverbTank& right, const float* inputLeft,
                            const float* inputRight, const float* size, const float* feedbackGain,
                            const float* pitch, const float* modulation, const float* brightness,
                            float offsetLeft, float offsetRight, float* outputLeft,
                            float* outputRight, int numSamples) noexcept;

    /** Delay of line k per unit of the size base, in seconds. */
    static constexpr float lineFactors[numLines] = {0.019f, 0.061f, 0.107f, 0.163f,
                                                    0.223f, 0.271f, 0.337f, 0.397f};

private:
    struct Damping
    {
        float lowpass1 = 0.0f;
        float lowpass2 = 0.0f;
        float coefficient = 0.0f;
        float cachedCutoff = -1.0f;
        float twoPiOverSampleRate = 0.0f;
    };

    /** outputs[k][i + 1] is line k's output at sample i of a chunk; outputs[k][0] the
        previous sample's. */
    using ChunkOutputs = float[numLines][vesperine::chunkLength + 1];

    void processChunk(const float* input, const float* size, const float* feedbackGain,
                      const float* pitch, const float* modulation, const float* brightness,
                      float offsetSeconds, float* output, int n) noexcept;
    static void processChunkPair(ReverbTank& left, ReverbTank& right, const float* inputLeft,
                                 const float* inputRight, const float* size,
                                 const float* feedbackGain, const float* pitch,
                                 const float* modulation, const float* brightness, float offsetLeft,
                                 float offsetRight, float* outputLeft, float* outputRight,
                                 int n) noexcept;
    [[nodiscard]] bool sharesSizesWith(const ReverbTank& other) const noexcept;
    bool readLines(const float* base, const float* modulation, const float* negatedModulation,
                   float offsetSeconds, ChunkOutputs& outputs, int n) const noexcept;
    VESPERINE_COLD void processSamples(const float* input, const float* size,
                                       const float* feedbackGain, const float* pitch,
                                       const float* modulation, const float* brightness,
                                       float offsetSeconds, float* output, int n) noexcept;
    VESPERINE_OUT_OF_LINE void finishChunk(ChunkOutputs& outputs, const float* input,
                                           const float* feedbackGain, const float* pitch,
                                           const float* brightness, float* output, int n) noexcept;
    void dampingCoefficients(const float* brightness, float* coefficients, int n) noexcept;
    void feedBackAndMix(ChunkOutputs& outputs, const float* input, const float* feedbackGain,
                        float* output, int n) noexcept;
    void processSample(float input, float size, float gain, float pitch, float modulation,
                       float brightness, float offsetSeconds, float& output) noexcept;
    float dampingCoefficient(float brightness) noexcept;
    float coefficientForCutoff(float cutoff) noexcept;

    DelayLine lines[numLines];
    Damping damping;
    PitchShifter pitchShifter;
    float lineOutputs[numLines] = {};
    float previousOutputs[numLines] = {};
    float sizeScale = 1.0f;
    vesperine::simd::Form form = vesperine::simd::Form::scalar;
};
