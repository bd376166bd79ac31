#pragma once
// SHA-1 (FIPS 180-4). Used for naming cache folders, not for security.
#include <cstddef>
#include <cstdint>
#include <string>

class SHA1
{
public:
    static constexpr size_t kDigestSize = 20;

    SHA1() { Reset(); }
    void Reset();
    void Update(const void* data, size_t length);
    /// Pads, writes the 20-byte digest and leaves the context to be Reset before reuse.
    void Final(uint8_t digest[kDigestSize]);

private:
    void ProcessBlock(const uint8_t* block);

    uint32_t m_State[5];
    uint64_t m_Length; ///< bytes fed so far
    uint8_t m_Buffer[64];
    size_t m_Buffered;
};

/// The digest as exactly 40 lowercase hexadecimal digits.
std::string ComputeSHA1Hex(const void* bytes, size_t length);
