/*
 * Converts UTF-8 to UTF-16 and manages a buffer of code units that is either owned or borrowed.
 * Building from UTF-8 allocates and converts; building from units only stores the pointer, so
 * those units must outlive the object. Copying non-empty text allocates a buffer even when the
 * source was borrowed. m_Owns tells Release whether there is something to free.
 */
#include "Runtime/Core/Strings/UTF16String.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

uint32_t ConvertUTF8toUTF16(const char* utf8, size_t byteLength, uint16_t* out, size_t outCapacity)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* end = p + byteLength;
    size_t n = 0;
    while (p < end)
    {
        uint32_t c = *p++;
        int extra;
        uint32_t minimum;
        if (c < 0x80)
        {
            extra = 0;
            minimum = 0;
        }
        else if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            minimum = 0x80;
            c &= 0x1F;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            minimum = 0x800;
            c &= 0x0F;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            minimum = 0x10000;
            c &= 0x07;
        }
        else
            return 0;
        // Checked before the loop, so a sequence cut off at the end is not read past the buffer.
        if (end - p < extra)
            return 0;
        for (int i = 0; i < extra; ++i)
        {
            uint32_t cc = *p++;
            if ((cc & 0xC0) != 0x80)
                return 0;
            // E2 82 AC gives 2, then 0x82, then 0x20AC.
            c = (c << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid UTF-8.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return 0;
        if (c >= 0x10000)
        {
            if (n + 2 > outCapacity)
                return 0;
            // U+1F600 leaves 0xF600, split into 0x3D and 0x200, which makes the pair D83D DE00.
            c -= 0x10000;
            out[n++] = static_cast<uint16_t>(0xD800 | (c >> 10));
            out[n++] = static_cast<uint16_t>(0xDC00 | (c & 0x3FF));
        }
        else
        {
            if (n + 1 > outCapacity)
                return 0;
            out[n++] = static_cast<uint16_t>(c);
        }
    }
    return static_cast<uint32_t>(n);
}

UTF16String::UTF16String(const char* utf8)
{
    size_t bytes = utf8 ? std::strlen(utf8) : 0;
    // Null and empty input keep the member defaults: no buffer, length 0.
    if (bytes == 0)
        return;
    // A UTF-8 byte never yields more than one UTF-16 unit, so byte count units always suffice.
    m_Text = static_cast<uint16_t*>(MallocWithLabel(bytes * sizeof(uint16_t), 16, kMemUTF16String, 0, "", __LINE__));
    // Invalid input gives length 0, but the buffer stays owned and is freed later.
    m_Length = ConvertUTF8toUTF16(utf8, bytes, m_Text, bytes);
    m_Owns = 1;
}

UTF16String::UTF16String(const uint16_t* units, uint32_t length)
    : m_Text(const_cast<uint16_t*>(units)), m_Length(length), m_Owns(0)
{
}

// The member initialisers have already run, so Release inside the assignment finds an empty
// object.
UTF16String::UTF16String(const UTF16String& other)
{
    *this = other;
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Release would free the very text that is about to be copied.
    if (this == &other)
        return *this;
    Release();
    m_Length = other.m_Length;
    if (other.m_Text && other.m_Length > 0)
    {
        m_Text = static_cast<uint16_t*>(
            MallocWithLabel(m_Length * sizeof(uint16_t), 16, kMemUTF16String, 0, "", __LINE__));
        std::memcpy(m_Text, other.m_Text, m_Length * sizeof(uint16_t));
        m_Owns = 1;
    }
    return *this;
}

UTF16String::~UTF16String()
{
    Release();
}

void UTF16String::Release()
{
    if (m_Owns && m_Text)
        FreeWithLabel(m_Text, kMemUTF16String);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = 0;
}
