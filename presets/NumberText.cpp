#include "presets/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quillwave
{
namespace
{
bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) noexcept
{
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        auto c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

/** Far enough beyond the largest (about 1e308) and smallest (about 5e-324) doubles that the
    conversion's own range check decides everything between. */
constexpr long long overflowExponent = 400;
constexpr long long underflowExponent = -400;
constexpr long long exponentCeiling = 1'000'000'000;
} // namespace

std::optional<double> parseNumberText(const juce::String& text)
{
    const std::string bytes = text.toStdString();
    std::string_view s{bytes};
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);

    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
    {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const auto sign = negative ? -1.0 : 1.0;

    if (equalsIgnoringCase(s, "inf") || equalsIgnoringCase(s, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equalsIgnoringCase(s, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    // digits [. digits] [e [sign] digits], with at least one digit before the exponent. On the
    // way the power of ten of the first significant digit is worked out, with the exponent
    // saturated, so a huge exponent of either sign is decided without any overflow.
    std::size_t i = 0;
    long long leadingPower = 0;
    bool seenSignificant = false;
    std::size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i]))
    {
        if (seenSignificant || s[i] != '0')
        {
            seenSignificant = true;
            ++leadingPower;
        }
        ++mantissaDigits;
        ++i;
    }
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        while (i < s.size() && isDigit(s[i]))
        {
            if (!seenSignificant)
            {
                --leadingPower;
                seenSignificant = s[i] != '0';
            }
            ++mantissaDigits;
            ++i;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;

    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        {
            negativeExponent = s[i] == '-';
            ++i;
        }
        if (i == s.size() || !isDigit(s[i]))
            return std::nullopt;
        while (i < s.size() && isDigit(s[i]))
        {
            if (exponent < exponentCeiling)
                exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;

    if (!seenSignificant)
        return sign * 0.0;
    // The power of the first significant digit: with digits before the point it is one less
    // than their count; with none, the count of zeros after the point taken negative.
    const auto power = exponent + (leadingPower > 0 ? leadingPower - 1 : leadingPower);
    if (power > overflowExponent)
        return sign * std::numeric_limits<double>::infinity();
    if (power < underflowExponent)
        return sign * 0.0;

    // What is left is a plain decimal within reach of a double: the standard conversion reads
    // it with correct rounding, independently of the locale.
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (end != s.data() + s.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        magnitude = power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc())
        return std::nullopt;
    return sign * magnitude;
}
} // namespace quillwave
