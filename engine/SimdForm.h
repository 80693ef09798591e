#pragma once

#include "engine/Simd.h"

namespace vesperine::simd
{
/** The instruction set the audio kernels run with. Every form gives the same output to the bit;
    they differ only in speed. */
enum class Form
{
    scalar,
    sse2,
    avx2
};

/** The fastest form that this build holds and this processor runs, unless the environment
    variable VESPERINE_SIMD names a slower one ("scalar", "sse2"); a form the build or the
    processor lacks falls back to the best one below it. Read once per preparation, never on the
    audio thread. */
[[nodiscard]] Form chooseForm() noexcept;

/** The fastest form this build holds and this processor runs. */
[[nodiscard]] Form bestForm() noexcept;

/** The form's name as VESPERINE_SIMD spells it. */
[[nodiscard]] const char* formName(Form form) noexcept;
} // namespace vesperine::simd
