#pragma once
// A UTF-16 text converted from UTF-8, owning its code units (or pointing at someone else's).
#include <cstddef>
#include <cstdint>

/// Converts UTF-8 to UTF-16 code units into out (room for outCapacity units).
/// Returns the number of units written; 0 for an invalid or truncated sequence or when the
/// output would not fit.
uint32_t ConvertUTF8toUTF16(const char* utf8, size_t byteLength, uint16_t* out, size_t outCapacity);

class UTF16String
{
public:
    UTF16String() = default;
    explicit UTF16String(const char* utf8);
    /// Borrows units owned elsewhere (e.g. a managed string's characters) without copying.
    UTF16String(const uint16_t* units, uint32_t length);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    const uint16_t* GetText() const { return m_Text; }
    uint32_t GetLength() const { return m_Length; }
    bool OwnsBuffer() const { return m_Owns != 0; }

private:
    void Release();

    uint16_t* m_Text = nullptr;
    uint32_t m_Length = 0;
    uint32_t m_Owns = 0;
};
