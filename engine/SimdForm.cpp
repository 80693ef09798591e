#include "engine/SimdForm.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace vesperine::simd
{
Form bestForm() noexcept
{
#if VESPERINE_AVX2()
    // The AVX2 kernels are compiled apart from the rest, so a processor without AVX2 never runs
    // them; the check is made when the engine is prepared.
    if (__builtin_cpu_supports("avx2"))
        return Form::avx2;
#endif
#if VESPERINE_SSE2()
    return Form::sse2;
#else
    return Form::scalar;
#endif
}

Form chooseForm() noexcept
{
    const Form best = bestForm();
    const char* const requested = std::getenv("VESPERINE_SIMD");
    if (requested == nullptr)
        return best;
    for (const Form form : {Form::scalar, Form::sse2})
        if (std::strcmp(requested, formName(form)) == 0)
            return form < best ? form : best;
    return best;
}

const char* formName(Form form) noexcept
{
    switch (form)
    {
    case Form::scalar:
        return "scalar";
    case Form::sse2:
        return "sse2";
    case Form::avx2:
        return "avx2";
    }
    return "";
}
} // namespace vesperine::simd
