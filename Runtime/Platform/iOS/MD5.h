#pragma once
// MD5 message digest (RFC 1321). Used for identifiers and checksums, not for security.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"

class MD5
{
public:
    static constexpr size_t kDigestSize = 16;

    MD5() { Reset(); }
    void Reset();
    void Update(const void* data, size_t length);
    /// Pads, writes the 16-byte digest and leaves the context to be Reset before reuse.
    void Final(uint8_t digest[kDigestSize]);

private:
    void ProcessBlock(const uint8_t* block);

    uint32_t m_State[4];
    uint64_t m_Length; ///< bytes fed so far
    uint8_t m_Buffer[64];
    size_t m_Buffered;
};

/// The digest of length bytes into out (16 bytes). Always true; a null data pointer is
/// only valid with a length of 0.
bool ComputeMD5(const void* data, size_t length, uint8_t out[MD5::kDigestSize]);
/// The digest as exactly 32 lowercase hexadecimal digits.
EngineString ComputeMD5Hex(const void* data, size_t length);
