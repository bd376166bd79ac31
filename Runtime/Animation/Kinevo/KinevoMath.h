#pragma once
// Four-wide vectors and the transform record of the Kinevo core, with the transform algebra
// on SSE2 registers. Normalisation and reciprocals take the hardware estimate refined by
// two Newton steps: the results stay the same on every machine with SSE2 and no division
// sits in the pose loops.
#include <cstddef>
#include <emmintrin.h>

namespace kinevo
{
struct alignas(16) float4
{
    float x = 0, y = 0, z = 0, w = 0;

    static constexpr size_t kStreamedSize = 16;
    static const char* GetTypeString() { return "float4"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};
static_assert(sizeof(float4) == 16 && alignof(float4) == 16, "float4 layout");

/// Zeroed when made; the identity is t 0, q (0, 0, 0, 1), s (1, 1, 1, 1).
struct alignas(16) xform
{
    float4 t;
    float4 q;
    float4 s;

    static constexpr size_t kStreamedSize = 48;
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};
static_assert(sizeof(xform) == 48, "xform layout");

/// Columns: the rotation's x, y and z axes each times the matching scale, then the position.
struct alignas(16) AffineMatrix
{
    float4 m_Col[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
};
static_assert(sizeof(AffineMatrix) == 64, "affine matrix layout");

namespace math
{
inline __m128 Load(const float4& v) { return _mm_load_ps(&v.x); }
inline void Store(float4& out, __m128 v) { _mm_store_ps(&out.x, v); }
inline float4 ToFloat4(__m128 v)
{
    float4 out;
    Store(out, v);
    return out;
}
/// The first three lanes, the fourth 0.
inline __m128 MaskXYZ(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))); }

inline xform IdentityXForm()
{
    xform x;
    x.q = {0, 0, 0, 1};
    x.s = {1, 1, 1, 1};
    return x;
}

template <int X, int Y, int Z, int W>
inline __m128 Swizzle(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(W, Z, Y, X));
}

/// Every lane holds the sum of the four products.
inline __m128 Dot4(__m128 a, __m128 b)
{
    const __m128 m = _mm_mul_ps(a, b);
    const __m128 s = _mm_add_ps(m, Swizzle<1, 0, 3, 2>(m));
    return _mm_add_ps(s, Swizzle<2, 3, 0, 1>(s));
}

/// Cross product of the first three lanes; the fourth lane is 0.
inline __m128 Cross(__m128 a, __m128 b)
{
    return _mm_sub_ps(_mm_mul_ps(Swizzle<1, 2, 0, 3>(a), Swizzle<2, 0, 1, 3>(b)),
                      _mm_mul_ps(Swizzle<2, 0, 1, 3>(a), Swizzle<1, 2, 0, 3>(b)));
}

inline __m128 Reciprocal(__m128 x)
{
    const __m128 two = _mm_set1_ps(2.0f);
    __m128 y = _mm_rcp_ps(x);
    y = _mm_mul_ps(y, _mm_sub_ps(two, _mm_mul_ps(x, y)));
    return _mm_mul_ps(y, _mm_sub_ps(two, _mm_mul_ps(x, y)));
}

inline __m128 ReciprocalSqrt(__m128 x)
{
    const __m128 half = _mm_set1_ps(0.5f), threeHalves = _mm_set1_ps(1.5f);
    __m128 y = _mm_rsqrt_ps(x);
    y = _mm_mul_ps(y, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(half, x), _mm_mul_ps(y, y))));
    return _mm_mul_ps(y, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(half, x), _mm_mul_ps(y, y))));
}

inline __m128 Normalize(__m128 q) { return _mm_mul_ps(q, ReciprocalSqrt(Dot4(q, q))); }

inline __m128 Conjugate(__m128 q) { return _mm_xor_ps(q, _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000), int(0x80000000), int(0x80000000)))); }

/// Hamilton product a ⊗ b of quaternions stored x, y, z, w.
inline __m128 QuatMul(__m128 a, __m128 b)
{
    const __m128 signX = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000), 0, int(0x80000000), 0));
    const __m128 signY = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000), int(0x80000000), 0, 0));
    const __m128 signZ = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000), 0, 0, int(0x80000000)));
    __m128 r = _mm_mul_ps(Swizzle<3, 3, 3, 3>(a), b);
    r = _mm_add_ps(r, _mm_mul_ps(Swizzle<0, 0, 0, 0>(a), _mm_xor_ps(Swizzle<3, 2, 1, 0>(b), signX)));
    r = _mm_add_ps(r, _mm_mul_ps(Swizzle<1, 1, 1, 1>(a), _mm_xor_ps(Swizzle<2, 3, 0, 1>(b), signY)));
    return _mm_add_ps(r, _mm_mul_ps(Swizzle<2, 2, 2, 2>(a), _mm_xor_ps(Swizzle<1, 0, 3, 2>(b), signZ)));
}

/// v rotated by the unit quaternion q; v's fourth lane is carried along.
inline __m128 Rotate(__m128 q, __m128 v)
{
    const __m128 c = Cross(q, v);
    const __m128 c2 = _mm_add_ps(c, c);
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(Swizzle<3, 3, 3, 3>(q), c2)), Cross(q, c2));
}

/// a ∘ b: b given in a's space.
inline void Mul(const xform& a, const xform& b, xform& out)
{
    const __m128 at = Load(a.t), aq = Load(a.q), as = Load(a.s);
    const __m128 bt = Load(b.t), bq = Load(b.q), bs = Load(b.s);
    Store(out.t, _mm_add_ps(at, Rotate(aq, _mm_mul_ps(as, bt))));
    Store(out.q, Normalize(QuatMul(aq, bq)));
    Store(out.s, _mm_mul_ps(as, bs));
}

/// a⁻¹ ∘ b: b re-expressed in a's space.
inline void InvMul(const xform& a, const xform& b, xform& out)
{
    const __m128 at = Load(a.t), aq = Conjugate(Load(a.q)), inverseScale = Reciprocal(Load(a.s));
    const __m128 bt = Load(b.t), bq = Load(b.q), bs = Load(b.s);
    Store(out.t, _mm_mul_ps(inverseScale, Rotate(aq, _mm_sub_ps(bt, at))));
    Store(out.q, Normalize(QuatMul(aq, bq)));
    Store(out.s, _mm_mul_ps(bs, inverseScale));
}

void XFormToMatrix(const xform& x, AffineMatrix& out);
/// The affine product a · b.
void MatrixMul(const AffineMatrix& a, const AffineMatrix& b, AffineMatrix& out);
/// a⁻¹ · b; a parent whose 3×3 part has a determinant below 1e-6 in magnitude counts as the
/// identity, so the position becomes the plain difference.
void MatrixInvMul(const AffineMatrix& a, const AffineMatrix& b, AffineMatrix& out);
} // namespace math
} // namespace kinevo
