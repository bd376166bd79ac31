#pragma once
// Hexadecimal text of bytes and back.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Hash/Hash128.h"

/// Writes 2 * count lowercase digits (no terminator), high nibble first.
void BytesToHex(const void* bytes, size_t count, char* out);
EngineString BytesToHexString(const void* bytes, size_t count);
/// Reads 2 * count characters into count bytes. Letters of either case count from 10
/// upward ('a' 10, 'f' 15, 'z' 35); the text is not validated.
void HexToBytes(const char* text, size_t count, void* out);
/// 32 lowercase digits of the hash's 16 bytes in memory order.
EngineString FormatHash128Hex(const Hash128& hash);
