#pragma once

/** Turns a value read once per block into a per-sample ramp with a one-pole low-pass whose
    state carries over from block to block. */
class ParameterSmoother
{
public:
    /** Sets the coefficient for the cutoff at the rate; the current value and a pending jump
        stay. */
    void prepare(float sampleRate, float cutoffHz) noexcept;

    /** Makes the next fill start at its target. */
    void reset() noexcept { snapState = 0; }

    /** Writes n values smoothed towards target into destination. */
    void fill(float target, float* destination, int n) noexcept;

    /** True when a fill towards target would write one value throughout and change nothing
        (no pending jump, no step left to take); value is then what it would write. */
    [[nodiscard]] bool isAtRest(float target, float& value) const noexcept
    {
        // The same tests as fill's, in the same order: both must agree on what a fill writes.
        if (snapState != -1)
            return false;
        if (current == target)
        {
            value = target;
            return true;
        }
        if ((target - current) * coefficient + current == current)
        {
            value = current;
            return true;
        }
        return false;
    }

    [[nodiscard]] float getCurrentValue() const noexcept { return current; }

private:
    float coefficient = 0.0f;
    float current = 0.0f;
    int snapState = -1;
};
