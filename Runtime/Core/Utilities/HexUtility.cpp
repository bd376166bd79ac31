/*
 * Converts bytes to lowercase hex digits and back, two characters per byte, in buffers the caller
 * must size; the functions returning strings size their own and go through BytesToHex.
 */
#include "Runtime/Core/Utilities/HexUtility.h"

#include <cstring>

namespace
{
const char kHexDigits[] = "0123456789abcdef";

unsigned HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned>(c - 'a' + 10);
    // Characters outside the three ranges count as 0 and raise no error.
    return 0;
}
} // namespace

void BytesToHex(const void* bytes, size_t count, char* out)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kHexDigits[b[i] >> 4];
        out[2 * i + 1] = kHexDigits[b[i] & 15];
    }
}

EngineString BytesToHexString(const void* bytes, size_t count)
{
    EngineString s(count * 2, '\0');
    BytesToHex(bytes, count, s.data());
    return s;
}

// Each sum is cut to 8 bits: "1F" gives 1 * 16 + 15 = 31, while "zz" gives 35 * 16 + 35 = 595,
// stored as 83.
void HexToBytes(const char* text, size_t count, void* out)
{
    uint8_t* b = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i)
        b[i] = static_cast<uint8_t>((HexValue(text[2 * i]) << 4) + HexValue(text[2 * i + 1]));
}

EngineString FormatHash128Hex(const Hash128& hash)
{
    uint8_t bytes[16];
    std::memcpy(bytes, &hash, sizeof(bytes));
    return BytesToHexString(bytes, sizeof(bytes));
}
