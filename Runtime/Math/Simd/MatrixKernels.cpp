/*
 * Multiplies, copies and transposes 4x4 float matrices. The public products ask UseFMA on each
 * call: vector code runs when the processor supports it and the portable switch is off, scalar
 * std::fma loops otherwise. Both paths must accumulate in the same order, so a change to one has
 * to be made in the other. Each matrix result is gathered in registers or a local array before it
 * is stored.
 */
#include "Runtime/Math/Simd/MatrixKernels.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Math/Matrix4x4.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVEX_MATRIX_KERNELS_X86 1
#endif

namespace
{
// Portable path. std::fma rounds once, exactly like the FMA instruction, so both paths agree bit for bit.
inline void MultiplyPortable(const float* a, const float* b, float* out)
{
    float r[16];
    for (int j = 0; j < 4; ++j)
    {
        const float* bj = b + 4 * j;
        for (int row = 0; row < 4; ++row)
        {
            // One plain product and three fused steps, the same roundings as ColumnFMA; another
            // order would change the last bits.
            float v = a[row] * bj[0];
            v = std::fma(a[4 + row], bj[1], v);
            v = std::fma(a[8 + row], bj[2], v);
            v = std::fma(a[12 + row], bj[3], v);
            r[4 * j + row] = v;
        }
    }
    std::memcpy(out, r, sizeof(r));
}

#if ORVEX_MATRIX_KERNELS_X86
struct ColumnsFMA
{
    __m128 c0, c1, c2, c3;
};

__attribute__((target("fma"))) inline ColumnsFMA LoadColumns(const float* a)
{
    return ColumnsFMA{_mm_loadu_ps(a), _mm_loadu_ps(a + 4), _mm_loadu_ps(a + 8), _mm_loadu_ps(a + 12)};
}

// Makes one column of the product: each element of bj is spread over four lanes and scales one
// column of a. For bj = (0, 0, 2, 1) the result is 2 * c2 + c3.
__attribute__((target("fma"))) inline __m128 ColumnFMA(const ColumnsFMA& a, const float* bj)
{
    __m128 v = _mm_mul_ps(a.c0, _mm_set1_ps(bj[0]));
    v = _mm_fmadd_ps(a.c1, _mm_set1_ps(bj[1]), v);
    v = _mm_fmadd_ps(a.c2, _mm_set1_ps(bj[2]), v);
    v = _mm_fmadd_ps(a.c3, _mm_set1_ps(bj[3]), v);
    return v;
}

// Every input is in registers before the first store, so out may alias a or b.
__attribute__((target("fma"))) inline void MultiplyFMA(const float* a, const float* b, float* out)
{
    ColumnsFMA ca = LoadColumns(a);
    __m128 r0 = ColumnFMA(ca, b + 0);
    __m128 r1 = ColumnFMA(ca, b + 4);
    __m128 r2 = ColumnFMA(ca, b + 8);
    __m128 r3 = ColumnFMA(ca, b + 12);
    _mm_storeu_ps(out + 0, r0);
    _mm_storeu_ps(out + 4, r1);
    _mm_storeu_ps(out + 8, r2);
    _mm_storeu_ps(out + 12, r3);
}

__attribute__((target("fma"))) void MultiplyArraysFMA(const float* a, const float* b, float* out, int count)
{
    // out may be a or b itself, but not shifted against them: with out one matrix after a, item 0
    // would overwrite a[1] before it is read.
    for (int i = 0; i < count; ++i)
        MultiplyFMA(a + 16 * i, b + 16 * i, out + 16 * i);
}

__attribute__((target("fma"))) void MultiplyArrayWithBaseFMA(const float* base, const float* a, const float* b,
                                                             float* out, int count)
{
    ColumnsFMA cm = LoadColumns(base);
    for (int i = 0; i < count; ++i)
    {
        const float* ai = a + 16 * i;
        __m128 t0 = ColumnFMA(cm, ai + 0);
        __m128 t1 = ColumnFMA(cm, ai + 4);
        __m128 t2 = ColumnFMA(cm, ai + 8);
        __m128 t3 = ColumnFMA(cm, ai + 12);
        // base x a[i] becomes the left operand of the second product without passing through
        // memory, and out[i] is stored only after b[i] has been read.
        ColumnsFMA ct{t0, t1, t2, t3};
        const float* bi = b + 16 * i;
        __m128 r0 = ColumnFMA(ct, bi + 0);
        __m128 r1 = ColumnFMA(ct, bi + 4);
        __m128 r2 = ColumnFMA(ct, bi + 8);
        __m128 r3 = ColumnFMA(ct, bi + 12);
        float* o = out + 16 * i;
        _mm_storeu_ps(o + 0, r0);
        _mm_storeu_ps(o + 4, r1);
        _mm_storeu_ps(o + 8, r2);
        _mm_storeu_ps(o + 12, r3);
    }
}

// ColumnFMA's steps over the column (x, y, z, 1).
__attribute__((target("fma"))) void TranslateFMA(const float* a, float x, float y, float z, float* out)
{
    ColumnsFMA ca = LoadColumns(a);
    __m128 r3 = _mm_mul_ps(ca.c0, _mm_set1_ps(x));
    r3 = _mm_fmadd_ps(ca.c1, _mm_set1_ps(y), r3);
    r3 = _mm_fmadd_ps(ca.c2, _mm_set1_ps(z), r3);
    r3 = _mm_fmadd_ps(ca.c3, _mm_set1_ps(1.0f), r3);
    _mm_storeu_ps(out + 0, ca.c0);
    _mm_storeu_ps(out + 4, ca.c1);
    _mm_storeu_ps(out + 8, ca.c2);
    _mm_storeu_ps(out + 12, r3);
}

bool DetectFMA()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}
#else
bool DetectFMA() { return false; }
#endif

// Set during static initialisation; an earlier caller reads false and takes the portable path,
// which gives the same bits.
const bool s_HasFMA = DetectFMA();
std::atomic<bool> s_ForcePortable{false};

inline bool UseFMA()
{
    // Relaxed order is enough: the flag guards no other data, and a thread that sees a change late
    // still gets the same results.
    return s_HasFMA && !s_ForcePortable.load(std::memory_order_relaxed);
}

// The FMA array kernels step 16 floats at a time from this pointer, so a Matrix4x4f has to be
// exactly its 16 floats, without padding.
inline const float* F(const Matrix4x4f* m) { return m->m_Data; }
inline float* F(Matrix4x4f* m) { return m->m_Data; }
} // namespace

bool MatrixKernelsUseFMAInstructions()
{
    return UseFMA();
}

bool SetMatrixKernelsPortable(bool portable)
{
    return s_ForcePortable.exchange(portable);
}

void CopyMatrix4x4(const float* source, float* destination)
{
    // memmove, because the two ranges may overlap.
    std::memmove(destination, source, 16 * sizeof(float));
}

void TransposeMatrix4x4(const float* source, float* destination)
{
    // Element 1 goes to slot 4 and element 4 to slot 1, so writing straight into an aliased
    // destination would lose one of them.
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[r + 4 * c] = source[c + 4 * r];
    std::memcpy(destination, t, sizeof(t));
}

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
#if ORVEX_MATRIX_KERNELS_X86
    if (UseFMA())
    {
        MultiplyFMA(F(a), F(b), F(out));
        return;
    }
#endif
    MultiplyPortable(F(a), F(b), F(out));
}

namespace
{
/// Out of line, so the FMA path's caller saves no registers for it: a UI pass moves every
/// plain level this way.
__attribute__((noinline)) void TranslatePortable(const Matrix4x4f* a, float x, float y, float z,
                                                 Matrix4x4f* out)
{
    const float column[4] = {x, y, z, 1.0f};
    // MultiplyPortable's steps for column 3.
    const float* m = F(a);
    float r[4];
    for (int row = 0; row < 4; ++row)
    {
        float v = m[row] * column[0];
        v = std::fma(m[4 + row], column[1], v);
        v = std::fma(m[8 + row], column[2], v);
        v = std::fma(m[12 + row], column[3], v);
        r[row] = v;
    }
    // Column 3 is already in r, so a may be overwritten from here on. When out is a, the first 12
    // floats are in place, and memcpy must not get overlapping ranges.
    if (out != a)
        std::memcpy(F(out), m, 12 * sizeof(float));
    std::memcpy(F(out) + 12, r, sizeof(r));
}
} // namespace

void MultiplyByTranslation4x4(const Matrix4x4f* a, float x, float y, float z, Matrix4x4f* out)
{
#if ORVEX_MATRIX_KERNELS_X86
    if (UseFMA())
    {
        TranslateFMA(F(a), x, y, z, F(out));
        return;
    }
#endif
    TranslatePortable(a, x, y, z, out);
}

bool KeepsColumnsUnderTranslation(const Matrix4x4f* a)
{
    // Bit patterns are compared because -0.0 == 0.0 as floats. An all-ones exponent means infinity
    // or NaN, which times zero gives NaN; -0.0 plus a positive zero gives +0.0, so the bits would
    // change. Elements 12 to 15 may be -0.0, since that column is computed afresh.
    constexpr uint32_t kExponent = 0x7F800000u, kNegativeZero = 0x80000000u;
    uint32_t bits[16];
    std::memcpy(bits, F(a), sizeof(bits));
    bool keeps = true;
    for (int i = 0; i < 16; ++i)
        keeps &= (bits[i] & kExponent) != kExponent && (i >= 12 || bits[i] != kNegativeZero);
    return keeps;
}

void MultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
#if ORVEX_MATRIX_KERNELS_X86
    if (UseFMA())
    {
        MultiplyArraysFMA(F(a), F(b), F(out), count);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        MultiplyPortable(F(a + i), F(b + i), F(out + i));
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* out, int count)
{
#if ORVEX_MATRIX_KERNELS_X86
    if (UseFMA())
    {
        MultiplyArrayWithBaseFMA(F(base), F(a), F(b), F(out), count);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
    {
        float t[16];
        // base is read again for each item, so out must not overlap it.
        MultiplyPortable(F(base), F(a + i), t);
        MultiplyPortable(t, F(b + i), F(out + i));
    }
}
