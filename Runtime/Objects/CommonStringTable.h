#pragma once
// The common-string buffer: the type and field names every build of the engine knows, one
// after the other, each ended by its NUL, the whole ended by an empty string. Names that
// match one of them are shared as pointers into this buffer and never copied or counted.
#include <cstddef>

/// First byte of the buffer.
const char* GetCommonStringTableBegin();
/// One past the last byte (the NUL of the closing empty string is the last byte).
const char* GetCommonStringTableEnd();
/// The closing empty string: the text of every empty SharedNameString.
const char* GetCommonEmptyString();

inline bool IsCommonString(const char* text)
{
    return text >= GetCommonStringTableBegin() && text < GetCommonStringTableEnd();
}
