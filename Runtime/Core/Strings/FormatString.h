#pragma once
// printf-style formatting into engine strings. Output is cut at kFormatStringMaxLength
// characters; formatting never fails.
#include <cstdarg>

#include "Runtime/Core/Containers/EngineString.h"

inline constexpr int kFormatStringBufferSize = 10240;
inline constexpr int kFormatStringMaxLength = kFormatStringBufferSize - 1;

EngineString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
EngineString FormatStringV(const char* format, va_list args);
TempString FormatTempString(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The value written with "%i".
EngineString FormatInt(int value);

/// atol semantics.
long StringToLong(const char* text);
/// [+|-]digits[.digits] only (no exponent); characterCount, when given, receives the number
/// of characters read (0 when no digit was found).
float StringToFloat(const char* text, int* characterCount = nullptr);
/// The shader language's number reader: the rule of StringToFloat.
inline float ReadDecimal(const char* text, int* characterCount = nullptr)
{
    return StringToFloat(text, characterCount);
}
