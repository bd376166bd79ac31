// Managed strings: UTF-16 storage, conversion from and to UTF-8.
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"

namespace
{
bool IsContinuation(uint8_t b, uint8_t low = 0x80, uint8_t high = 0xBF) { return b >= low && b <= high; }

// Decodes UTF-8 into UTF-16 units (out may be null to count). Every maximal bad
// subsequence becomes one U+FFFD, the way the Unicode standard recommends, so that no
// input is refused and no valid character next to a bad one is lost.
size_t DecodeUTF8(const uint8_t* s, size_t n, uint16_t* out)
{
    size_t units = 0;
    auto put = [&](uint32_t cp) {
        if (cp >= 0x10000)
        {
            if (out)
            {
                cp -= 0x10000;
                out[units] = static_cast<uint16_t>(0xD800 + (cp >> 10));
                out[units + 1] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
            }
            units += 2;
        }
        else
        {
            if (out)
                out[units] = static_cast<uint16_t>(cp);
            units += 1;
        }
    };
    size_t i = 0;
    while (i < n)
    {
        const uint8_t b = s[i];
        if (b < 0x80)
        {
            put(b);
            ++i;
            continue;
        }
        int need;
        uint8_t low = 0x80, high = 0xBF;
        uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1, cp = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            need = 2, cp = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F; // no encoded surrogates
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            need = 3, cp = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        }
        else
        {
            put(0xFFFD);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j)
        {
            if (j >= n || !(k == 0 ? IsContinuation(s[j], low, high) : IsContinuation(s[j])))
            {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        put(ok ? cp : 0xFFFD);
        i = j; // a bad byte starts the next sequence
    }
    return units;
}

uint64_t Load8(const uint8_t* s)
{
    uint64_t w;
    std::memcpy(&w, s, 8);
    return w;
}
uint32_t Load4(const uint8_t* s)
{
    uint32_t w;
    std::memcpy(&w, s, 4);
    return w;
}

/// Whether every byte is below 0x80: eight at a time, the last step (or a short text's two
/// halves) overlapping what came before rather than going byte by byte.
bool IsAscii(const uint8_t* s, size_t n)
{
    if (n >= 8)
    {
        for (size_t i = 0; i + 8 <= n; i += 8)
            if (Load8(s + i) & 0x8080808080808080ull)
                return false;
        return !(Load8(s + n - 8) & 0x8080808080808080ull);
    }
    if (n >= 4)
        return !((Load4(s) | Load4(s + n - 4)) & 0x80808080u);
    uint8_t bits = 0;
    for (size_t i = 0; i < n; ++i)
        bits |= s[i];
    return !(bits & 0x80);
}

/// One unit per byte, in overlapping steps the same way.
void WidenAscii(const uint8_t* s, size_t n, uint16_t* out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto widen8 = [&](size_t at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + at)), zero));
    };
    auto widen4 = [&](size_t at) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(Load4(s + at))), zero));
    };
    if (n >= 8)
    {
        for (size_t i = 0; i + 8 <= n; i += 8)
            widen8(i);
        widen8(n - 8);
        return;
    }
    if (n >= 4)
    {
        widen4(0);
        widen4(n - 4);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        out[i] = s[i];
}

/// A string whose length units the caller writes; the rest is set here.
QuarnString* AllocateString(int32_t length)
{
    const QuarnCorlib& core = quarn_corlib();
    const size_t size = 20 + 2 * (static_cast<size_t>(length) + 1);
    auto* s = static_cast<QuarnString*>(quarn::AllocatePointerFree(size));
    if (!s)
        return nullptr;
    s->klass = core.stringClass;
    s->monitor = nullptr;
    s->length = length;
    uint16_t* chars = s->chars; // the units run past the declared one
    chars[length] = 0;
    return s;
}
} // namespace

namespace
{
__attribute__((noinline)) QuarnString* NewDecodedString(const uint8_t* bytes, int32_t byteCount)
{
    const size_t units = DecodeUTF8(bytes, byteCount, nullptr);
    if (units > 0x3FFFFFFF)
        return nullptr;
    QuarnString* s = AllocateString(static_cast<int32_t>(units));
    if (s)
        DecodeUTF8(bytes, byteCount, s->chars);
    return s;
}
} // namespace

QuarnString* quarn_string_new_len(const char* utf8, int32_t byteCount)
{
    if (!utf8 || byteCount < 0)
        byteCount = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8);
    // Plain ASCII, the common case, is one unit per byte: no decoding pass to count.
    if (!IsAscii(bytes, size_t(byteCount)))
        return NewDecodedString(bytes, byteCount);
    QuarnString* s = AllocateString(byteCount);
    if (s)
        WidenAscii(bytes, size_t(byteCount), s->chars);
    return s;
}

QuarnString* quarn_string_new(const char* utf8)
{
    if (!utf8)
        return nullptr;
    const size_t n = std::strlen(utf8);
    return quarn_string_new_len(utf8, n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n));
}

QuarnString* quarn_string_new_utf16(const uint16_t* units, int32_t length)
{
    if (length < 0 || (!units && length > 0))
        length = 0;
    QuarnString* s = AllocateString(length);
    if (s && length > 0)
        std::memcpy(s->chars, units, 2 * static_cast<size_t>(length));
    return s;
}

QuarnString* quarn_string_empty()
{
    static uint32_t handle = 0;
    AutoLock lock(quarn::RegistryMutex());
    if (QuarnObject* s = quarn_gc_handle_target(handle))
        return static_cast<QuarnString*>(s);
    QuarnString* s = quarn_string_new_utf16(nullptr, 0);
    handle = quarn_gc_handle_new(s, false);
    return s;
}

int32_t quarn_string_length(QuarnString* str) { return str ? str->length : 0; }
uint16_t* quarn_string_chars(QuarnString* str) { return str ? str->chars : nullptr; }

size_t quarn_utf16_to_utf8(const uint16_t* u, size_t count, char* out)
{
    auto* o = reinterpret_cast<uint8_t*>(out);
    size_t n = 0;
    // Names and most texts are ASCII up to their end: one byte a unit, no surrogate checks.
    while (n < count && u[n] < 0x80)
    {
        o[n] = static_cast<uint8_t>(u[n]);
        ++n;
    }
    for (size_t i = n; i < count; ++i)
    {
        uint32_t cp = u[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        // Unpaired surrogates are encoded on their own as three bytes.
        if (cp < 0x80)
            o[n++] = static_cast<uint8_t>(cp);
        else if (cp < 0x800)
        {
            o[n++] = static_cast<uint8_t>(0xC0 | (cp >> 6));
            o[n++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            o[n++] = static_cast<uint8_t>(0xE0 | (cp >> 12));
            o[n++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            o[n++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
        else
        {
            o[n++] = static_cast<uint8_t>(0xF0 | (cp >> 18));
            o[n++] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            o[n++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            o[n++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
    }
    return n;
}

char* quarn_string_to_utf8(QuarnString* str)
{
    if (!str)
        return nullptr;
    char* out = static_cast<char*>(std::malloc(4 * static_cast<size_t>(str->length) + 1));
    if (!out)
        return nullptr;
    out[quarn_utf16_to_utf8(str->chars, str->length, out)] = 0;
    return out;
}

char* quarn_marshal_string_to_utf8(QuarnString* str) { return quarn_string_to_utf8(str); }
QuarnString* quarn_marshal_string_from_utf8(const char* utf8) { return quarn_string_new(utf8); }
void quarn_marshal_free(void* memory) { std::free(memory); }

bool quarn_string_equals(QuarnString* a, QuarnString* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->length != b->length)
        return false;
    return std::memcmp(a->chars, b->chars, 2 * static_cast<size_t>(a->length)) == 0;
}

int32_t quarn_string_hash(QuarnString* str)
{
    uint32_t h = 2166136261u;
    const auto* bytes = reinterpret_cast<const uint8_t*>(str->chars);
    for (size_t i = 0; i < 2 * static_cast<size_t>(str->length); ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return static_cast<int32_t>(h);
}

// The element count sits in a hidden slot before the texts: a null element ends the array
// for its readers, but the texts after it must still be freed.
char** quarn_marshal_string_array_to_native(QuarnArray* strings)
{
    const int32_t n = quarn_array_length(strings);
    auto** block = static_cast<char**>(std::calloc(static_cast<size_t>(n) + 2, sizeof(char*)));
    if (!block)
        return nullptr;
    const auto count = static_cast<uintptr_t>(n);
    std::memcpy(&block[0], &count, sizeof count);
    char** out = block + 1;
    for (int32_t i = 0; i < n; ++i)
        out[i] = quarn_string_to_utf8(strings->Data<QuarnString*>()[i]);
    return out;
}

QuarnArray* quarn_marshal_string_array_from_native(const char* const* texts, int32_t count)
{
    QuarnArray* a = quarn_array_new(quarn_corlib().stringClass, texts ? count : 0);
    for (int32_t i = 0; texts && i < count; ++i)
        a->Data<QuarnString*>()[i] = quarn_string_new(texts[i]);
    return a;
}

void quarn_marshal_free_string_array(char** texts)
{
    if (!texts)
        return;
    char** block = texts - 1;
    uintptr_t count;
    std::memcpy(&count, &block[0], sizeof count);
    for (uintptr_t i = 0; i < count; ++i)
        std::free(texts[i]);
    std::free(block);
}
