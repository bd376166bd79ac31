#pragma once
// The common names of type trees: one fixed buffer of NUL-terminated names shared by every
// tree. Files refer to these names by their offset into the buffer (with bit 31 set), so
// the buffer's content and order are part of the file format and never change.
#include <cstddef>
#include <cstdint>

/// Bit 31 of a stored name offset: the offset points into the common buffer.
inline constexpr uint32_t kCommonStringBit = 0x80000000u;

const char* GetTypeTreeCommonStrings();
/// Size of the buffer, the closing extra NUL included.
size_t GetTypeTreeCommonStringsSize();
/// Offset of an exactly equal common name, or -1.
int32_t FindTypeTreeCommonString(const char* name);
/// The common name at an offset, or null when the offset is outside the buffer.
const char* GetTypeTreeCommonString(uint32_t offset);
inline bool IsTypeTreeCommonString(const char* text)
{
    return text >= GetTypeTreeCommonStrings() && text < GetTypeTreeCommonStrings() + GetTypeTreeCommonStringsSize();
}
