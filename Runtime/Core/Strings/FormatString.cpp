/*
 * Formats text through a fixed stack buffer and copies the result into the returned string; also
 * parses numbers from text. The printf-style functions all go through FormatIntoBuffer, which
 * turns a formatting error into an empty string and cuts overlong output.
 */
#include "Runtime/Core/Strings/FormatString.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Writes at most kFormatStringMaxLength characters and returns how many were written.
int FormatIntoBuffer(char (&buffer)[kFormatStringBufferSize], const char* format, va_list args)
{
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0)
    {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the full text would have had, so 12000 must become 10239, the
    // characters really in the buffer.
    return n > kFormatStringMaxLength ? kFormatStringMaxLength : n;
}
} // namespace

EngineString FormatStringV(const char* format, va_list args)
{
    char buffer[kFormatStringBufferSize];
    int n = FormatIntoBuffer(buffer, format, args);
    return EngineString(buffer, n);
}

EngineString FormatString(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    EngineString s = FormatStringV(format, ap);
    va_end(ap);
    return s;
}

TempString FormatTempString(const char* format, ...)
{
    char buffer[kFormatStringBufferSize];
    va_list ap;
    va_start(ap, format);
    int n = FormatIntoBuffer(buffer, format, ap);
    va_end(ap);
    return TempString(buffer, n);
}

EngineString FormatInt(int value)
{
    return FormatString("%i", value);
}

long StringToLong(const char* text)
{
    return std::atol(text);
}

float StringToFloat(const char* text, int* characterCount)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Only the first 18 significant digits enter the mantissa; later integer digits just
    // scale it, later fraction digits are dropped, so very long inputs stay finite.
    const int kMaxDigits = 18;
    double mantissa = 0.0;
    int exponent = 0;
    int digits = 0;
    int used = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    {
        if (used < kMaxDigits)
        {
            mantissa = mantissa * 10.0 + (*p - '0');
            // Leading zeros keep the mantissa at 0 and use up none of the 18 digits: "007" counts
            // one.
            used += mantissa != 0.0;
        }
        else
            ++exponent;
    }
    if (*p == '.')
    {
        const char* q = p + 1;
        for (; *q >= '0' && *q <= '9'; ++q, ++digits)
        {
            if (used < kMaxDigits)
            {
                mantissa = mantissa * 10.0 + (*q - '0');
                used += mantissa != 0.0;
                // Each fraction digit kept is undone by one later division: "1.25" gives mantissa
                // 125 and exponent -2.
                --exponent;
            }
        }
        // The point is consumed only if a digit stands on either side: "5." reads two characters,
        // "." reads none.
        if (digits > 0)
            p = q;
    }
    if (digits == 0)
    {
        if (characterCount)
            *characterCount = 0;
        return 0.0f;
    }
    double value = mantissa;
    // The bound keeps the double finite however many integer digits were skipped.
    for (; exponent > 0 && value < 1e300; --exponent)
        value *= 10.0;
    for (; exponent < 0; ++exponent)
        value /= 10.0;
    if (characterCount)
        *characterCount = static_cast<int>(p - text);
    return static_cast<float>(negative ? -value : value);
}
