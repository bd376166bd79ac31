/*
 * Converts rows of RGBA pixels in two ways: packing them to three bytes each, or rotating them in
 * place so that alpha comes first. Each conversion has several implementations with the same
 * result, listed from widest to portable after asking the processor what it supports. The public
 * functions take the front of that list on their first call and keep the pointer. Vector loops
 * handle whole groups of pixels and leave the tail to the portable loop or to a masked step, so
 * nothing beyond count pixels is read or written.
 */
#include "Runtime/GfxDevice/opengles/PackRowsGLES.h"

#include <array>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
void PackPortable(const uint8_t* rgba, uint8_t* rgb, int count)
{
    for (int i = 0; i < count; ++i)
        std::memcpy(rgb + size_t(i) * 3, rgba + size_t(i) * 4, 3);
}

#if defined(__x86_64__)
// Sixteen pixels per step: each 16-byte load packs to 12 bytes, and four of them make three
// full stores.
__attribute__((target("ssse3"))) void PackSSSE3(const uint8_t* rgba, uint8_t* rgb, int count)
{
    // Index -1 makes the shuffle write a zero byte. The top four bytes of each result are
    // therefore zero, and neighbouring results can be joined with a plain OR.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i* from = reinterpret_cast<const __m128i*>(rgba + size_t(i) * 4);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(from), pack);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(from + 1), pack);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(from + 2), pack);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(from + 3), pack);
        __m128i* to = reinterpret_cast<__m128i*>(rgb + size_t(i) * 3);
        // The 48 bytes are divided as 12 of a and 4 of b, then 8 of b and 8 of c, then 4 of c and
        // 12 of d. The shifts move each part to its place and fill the rest with zeros.
        _mm_storeu_si128(to, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(to + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(to + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    // Up to 15 pixels remain here: a count of 37 takes two vector steps and leaves 5.
    PackPortable(rgba + size_t(i) * 4, rgb + size_t(i) * 3, count - i);
}

// Byte j of sixteen packed pixels is byte (j / 3) * 4 + j % 3 of their RGBA bytes.
constexpr std::array<uint8_t, 64> kPackIndex = [] {
    // Output byte 7, for example, comes from 7 / 3 * 4 + 7 % 3 = 9, the green of the third pixel.
    // Entries 48 to 63 stay 0, and the store masks drop the bytes they select.
    std::array<uint8_t, 64> index{};
    for (int j = 0; j < 48; ++j)
        index[size_t(j)] = uint8_t(j / 3 * 4 + j % 3);
    return index;
}();

// GCC 12's own AVX-512 header trips its uninitialised-use warning inside these intrinsics.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixteen pixels per byte permute, and the tail in one masked step.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void PackVBMI(const uint8_t* rgba, uint8_t* rgb, int count)
{
    const __m512i index = _mm512_loadu_si512(kPackIndex.data());
    // Only the low 48 bytes are stored. A full 64-byte store would run 16 bytes past the group
    // and, at the last one, could pass the end of the row.
    const __mmask64 packed = (uint64_t(1) << 48) - 1;
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m512i v = _mm512_loadu_si512(rgba + size_t(i) * 4);
        _mm512_mask_storeu_epi8(rgb + size_t(i) * 3, packed, _mm512_permutexvar_epi8(index, v));
    }
    if (const int rest = count - i; rest > 0)
    {
        // Bytes outside the masks are not accessed. A rest of 5 loads 20 bytes and stores 15; rest
        // is at most 15, so the largest shift is 60 and stays within the 64-bit type.
        const __m512i v = _mm512_maskz_loadu_epi8((uint64_t(1) << (rest * 4)) - 1, rgba + size_t(i) * 4);
        _mm512_mask_storeu_epi8(rgb + size_t(i) * 3, (uint64_t(1) << (rest * 3)) - 1,
                                _mm512_permutexvar_epi8(index, v));
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

void RotatePortable(uint8_t* pixels, int count)
{
    static_assert(std::endian::native == std::endian::little);
    for (int i = 0; i < count; ++i)
    {
        // Bytes 11 22 33 44 (hex) load as 0x44332211, rotate to 0x33221144 and are stored as 44 11
        // 22 33. Going through memcpy lets the pixels sit at any alignment.
        uint32_t v;
        std::memcpy(&v, pixels + size_t(i) * 4, 4);
        v = std::rotl(v, 8);
        std::memcpy(pixels + size_t(i) * 4, &v, 4);
    }
}

#if defined(__x86_64__)
// The rotate is a pass of its own over every byte read, so it runs as wide as the processor
// goes: it costs what storing the bytes costs. One loop for each vector width, inlined into
// the function that enables that width.
typedef uint32_t Words128 __attribute__((vector_size(16)));
typedef uint32_t Words256 __attribute__((vector_size(32)));

template <class Words>
[[gnu::always_inline]] inline void RotateVectors(uint8_t* pixels, int count)
{
    constexpr int kPixels = int(sizeof(Words)) / 4;
    int i = 0;
    for (; i + kPixels <= count; i += kPixels)
    {
        Words v;
        std::memcpy(&v, pixels + size_t(i) * 4, sizeof(Words));
        // The shifts work on each 32-bit lane by itself, and the lanes are unsigned, so the right
        // shift brings in zeros and the OR completes the rotate.
        v = (v << 8) | (v >> 24);
        std::memcpy(pixels + size_t(i) * 4, &v, sizeof(Words));
    }
    RotatePortable(pixels + size_t(i) * 4, count - i);
}

__attribute__((target("sse2"))) void RotateSSE2(uint8_t* pixels, int count) { RotateVectors<Words128>(pixels, count); }
__attribute__((target("avx2"))) void RotateAVX2(uint8_t* pixels, int count) { RotateVectors<Words256>(pixels, count); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixteen pixels per rotate instruction, and the tail in one masked step.
__attribute__((target("avx512f"))) void RotateAVX512(uint8_t* pixels, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        void* at = pixels + size_t(i) * 4;
        _mm512_storeu_si512(at, _mm512_rol_epi32(_mm512_loadu_si512(at), 8));
    }
    if (const int rest = count - i; rest > 0)
    {
        // One mask bit stands for one pixel here, not one byte: a rest of 5 gives 0x1F.
        const __mmask16 lanes = __mmask16((1u << rest) - 1);
        uint8_t* at = pixels + size_t(i) * 4;
        _mm512_mask_storeu_epi32(at, lanes, _mm512_rol_epi32(_mm512_maskz_loadu_epi32(lanes, at), 8));
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
} // namespace

std::vector<RGBAToRGBPacker> RGBAToRGBPackers()
{
    std::vector<RGBAToRGBPacker> packers;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw"))
        packers.push_back({"avx512vbmi", &PackVBMI});
    if (__builtin_cpu_supports("ssse3"))
        packers.push_back({"ssse3", &PackSSSE3});
#endif
    // Added without a condition, so the list is never empty and PackRGBAToRGB can take its front.
    packers.push_back({"portable", &PackPortable});
    return packers;
}

void PackRGBAToRGB(const uint8_t* rgba, uint8_t* rgb, int count)
{
    // A local static is initialised once, even when several threads make the first call together.
    // The pointer is copied out, so it outlives the temporary list.
    static const auto s_Pack = RGBAToRGBPackers().front().pack;
    s_Pack(rgba, rgb, count);
}

std::vector<RGBAToARGBRotator> RGBAToARGBRotators()
{
    std::vector<RGBAToARGBRotator> rotators;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        rotators.push_back({"avx512f", &RotateAVX512});
    if (__builtin_cpu_supports("avx2"))
        rotators.push_back({"avx2", &RotateAVX2});
    // SSE2 belongs to the x86-64 baseline, so it needs no processor check.
    rotators.push_back({"sse2", &RotateSSE2});
#endif
    rotators.push_back({"portable", &RotatePortable});
    return rotators;
}

void RotateRGBAToARGB(uint8_t* pixels, int count)
{
    static const auto s_Rotate = RGBAToARGBRotators().front().rotate;
    s_Rotate(pixels, count);
}
