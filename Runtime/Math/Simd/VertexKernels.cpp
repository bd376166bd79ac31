/*
 * Transforms streams of vertices by one matrix and packs the results, with callers picking a
 * kernel from a table by channel group and number of copied words. With SSE2, TransformStrided
 * runs all vertices but the last through fast 16-byte stores and the last through exact ones;
 * without it, the call goes to the scalar form. Sprites have their own kernel, which is scalar in
 * both builds. Data moves through memcpy or unaligned loads and stores, so no stream needs
 * alignment.
 */
#include "Runtime/Math/Simd/VertexKernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Math/Matrix4x4.h"

namespace
{
// A private copy of the matrix, four floats per column, with the translation in m[12] to m[14].
// Since it is a copy, writes through the byte pointer dst cannot change the matrix in mid-stream.
struct LoadedMatrix
{
    float m[16];
    explicit LoadedMatrix(const Matrix4x4f& matrix) { std::memcpy(m, matrix.m_Data, sizeof(m)); }

    void Point(const uint8_t* in, uint8_t* out) const
    {
        float p[3];
        std::memcpy(p, in, sizeof(p));
        float r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
        std::memcpy(out, r, sizeof(r));
    }
    // Leaves out column 3, so translation has no effect. The result is not renormalised: a matrix
    // that scales by 2 doubles the length of a normal.
    void Direction(const uint8_t* in, uint8_t* out) const
    {
        float d[3];
        std::memcpy(d, in, sizeof(d));
        float r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = m[i] * d[0] + m[4 + i] * d[1] + m[8 + i] * d[2];
        std::memcpy(out, r, sizeof(r));
    }
};

template <int Group, int K>
void TransformStridedScalar(const uint8_t* src, const uint8_t* end, const uint8_t* extra, const Matrix4x4f& matrix,
                      uint8_t* dst, int stride, const uint8_t* tangent)
{
    const LoadedMatrix m(matrix);
    while (src < end)
    {
        m.Point(src, dst);
        dst += 12;
        if (Group >= 1)
        {
            m.Direction(src + 12, dst);
            dst += 12;
        }
        // extra is read and advanced only when words are copied, so it may be null for K = 0. The
        // same holds for tangent below group 2.
        if (K > 0)
        {
            std::memcpy(dst, extra, 4 * K);
            dst += 4 * K;
            extra += stride;
        }
        if (Group >= 2)
        {
            m.Direction(tangent, dst);
            // The tangent's w is carried over as it is; only xyz goes through the matrix.
            std::memcpy(dst + 12, tangent + 12, 4);
            dst += 16;
            tangent += stride;
        }
        src += stride;
    }
}

#if defined(__SSE2__)
// Whole 16-byte stores run 4 bytes into the next field, which is written right after, so
// only a vertex's last field needs an exact store; the last vertex is stored exactly
// throughout to stay inside the destination.
struct SimdMatrix
{
    __m128 c0, c1, c2, c3;
    explicit SimdMatrix(const Matrix4x4f& m)
        : c0(_mm_loadu_ps(m.m_Data)), c1(_mm_loadu_ps(m.m_Data + 4)), c2(_mm_loadu_ps(m.m_Data + 8)),
          c3(_mm_loadu_ps(m.m_Data + 12))
    {
    }
    /// Lanes 0 to 2 of v as a direction.
    __m128 Direction(__m128 v) const
    {
        // Lane i of v is spread over a whole register and scales column i. Lane 3 of v is never
        // used, so it may hold anything; lane 3 of the result means nothing either. The additions
        // run in the same order as in LoadedMatrix.
        __m128 r = _mm_mul_ps(c0, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)));
        r = _mm_add_ps(r, _mm_mul_ps(c1, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))));
        return _mm_add_ps(r, _mm_mul_ps(c2, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))));
    }
    __m128 Point(__m128 v) const { return _mm_add_ps(Direction(v), c3); }
};

/// Three floats; a whole 16-byte load where the fourth float is still inside the vertex.
template <bool Wide>
inline __m128 Load3(const uint8_t* in)
{
    // Lane 3 then holds whatever follows the three floats, which Direction and Point ignore.
    if (Wide)
        return _mm_loadu_ps(reinterpret_cast<const float*>(in));
    // Reads 8 bytes and then 4, exactly 12 in all, and leaves lane 3 zero.
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(in)));
    return _mm_movelh_ps(xy, _mm_load_ss(reinterpret_cast<const float*>(in + 8)));
}

inline void Store3(uint8_t* out, __m128 v)
{
    // Writes lanes 0 and 1, then lane 2: 12 bytes, with nothing behind them touched.
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(reinterpret_cast<float*>(out + 8), _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
}

// Exact: the last vertex, whose loads and stores must stay inside both streams.
template <int Group, int K, bool Exact>
inline void TransformOne(const SimdMatrix& m, const uint8_t* src, const uint8_t* extra, const uint8_t* tangent,
                         uint8_t* dst)
{
    // Tells which three-float field ends the output vertex. Only there would a 16-byte store leave
    // the vertex; with copied words or a tangent behind it, the 4 extra bytes are overwritten
    // later in this call. A change to the field order must change these two conditions as well.
    constexpr bool positionLast = Group == 0 && K == 0;
    constexpr bool normalLast = Group == 1 && K == 0;
    // The position's fourth float is the normal's first; the normal's runs into the tangent.
    const __m128 p = m.Point(Load3<!Exact || Group >= 1>(src));
    if (Exact && positionLast)
        Store3(dst, p);
    else
        _mm_storeu_ps(reinterpret_cast<float*>(dst), p);
    dst += 12;
    if (Group >= 1)
    {
        const __m128 n = m.Direction(Load3<!Exact || Group >= 2>(src + 12));
        if (Exact && normalLast)
            Store3(dst, n);
        else
            _mm_storeu_ps(reinterpret_cast<float*>(dst), n);
        dst += 12;
    }
    if (K > 0)
    {
        std::memcpy(dst, extra, 4 * K);
        dst += 4 * K;
    }
    if (Group >= 2)
    {
        // A tangent is four floats, so full loads and stores are exact here even for the last
        // vertex.
        const __m128 t = _mm_loadu_ps(reinterpret_cast<const float*>(tangent));
        const __m128 r = m.Direction(t);
        // (rx, ry, rz) with the source's w in lane 3.
        const __m128 zw = _mm_shuffle_ps(r, t, _MM_SHUFFLE(3, 3, 2, 2));
        // zw is (rz, rz, tw, tw). Taking lanes 0 and 1 of r, then lanes 0 and 2 of zw, gives (rx,
        // ry, rz, tw).
        _mm_storeu_ps(reinterpret_cast<float*>(dst), _mm_shuffle_ps(r, zw, _MM_SHUFFLE(2, 0, 1, 0)));
    }
}

template <int Group, int K>
void TransformStrided(const uint8_t* src, const uint8_t* end, const uint8_t* extra, const Matrix4x4f& matrix,
                      uint8_t* dst, int stride, const uint8_t* tangent)
{
    // Needed because the last vertex is transformed outside the loop: an empty range would
    // otherwise read and write one vertex.
    if (src >= end)
        return;
    constexpr int kOut = 12 + (Group >= 1 ? 12 : 0) + 4 * K + (Group >= 2 ? 16 : 0);
    const SimdMatrix m(matrix);
    // Start of the last vertex, which holds only if end - src is a multiple of stride. Three
    // vertices with stride 32 give src + 64, so the loop does those at 0 and 32 and the exact call
    // does the one at 64.
    const uint8_t* last = end - stride;
    while (src < last)
    {
        TransformOne<Group, K, false>(m, src, extra, tangent, dst);
        src += stride;
        if (K > 0)
            extra += stride;
        if (Group >= 2)
            tangent += stride;
        // The next vertex starts inside the 4 bytes a wide store may have spilled and overwrites
        // them, so vertices must be written in ascending order.
        dst += kOut;
    }
    TransformOne<Group, K, true>(m, src, extra, tangent, dst);
}
#else
template <int Group, int K>
void TransformStrided(const uint8_t* src, const uint8_t* end, const uint8_t* extra, const Matrix4x4f& matrix,
                      uint8_t* dst, int stride, const uint8_t* tangent)
{
    TransformStridedScalar<Group, K>(src, end, extra, matrix, dst, stride, tangent);
}
#endif

template <int Variant>
void TransformSprite(const uint8_t* src, const uint8_t* end, const Matrix4x4f& matrix, uint8_t* dst, uint32_t color)
{
    const LoadedMatrix m(matrix);
    // Normal and tangent depend on the matrix alone, so they are worked out once and repeated for
    // each vertex. Neither is normalised.
    const float normal[3] = {-m.m[8], -m.m[9], -m.m[10]};
    const float tangent[4] = {m.m[0], m.m[1], m.m[2], -1.0f};
    while (src < end)
    {
        m.Point(src, dst);
        dst += 12;
        if (Variant >= 1)
        {
            std::memcpy(dst, normal, 12);
            dst += 12;
        }
        std::memcpy(dst, &color, 4);
        // The 8 UV bytes follow the 12 position bytes in the source and go right behind the
        // colour.
        std::memcpy(dst + 4, src + 12, 8);
        dst += 12;
        if (Variant >= 2)
        {
            std::memcpy(dst, tangent, 16);
            dst += 16;
        }
        src += 20;
    }
}
} // namespace

// One row holds the copy widths of 0 to 5 words, so the column index is K. Entry [1][2], for
// example, writes 24 + 8 = 32 bytes per vertex.
#define ORVEX_STRIDED_ROW(G)                                                                                   \
    {                                                                                                          \
        &TransformStrided<G, 0>, &TransformStrided<G, 1>, &TransformStrided<G, 2>, &TransformStrided<G, 3>,    \
            &TransformStrided<G, 4>, &TransformStrided<G, 5>                                                   \
    }

const TransformVerticesStridedFunc TransformVerticesStrided[kTransformVerticesGroupCount]
                                                           [kTransformVerticesMaxCopyWords + 1] = {
    ORVEX_STRIDED_ROW(0),
    ORVEX_STRIDED_ROW(1),
    ORVEX_STRIDED_ROW(2),
};
#undef ORVEX_STRIDED_ROW

#define ORVEX_SCALAR_ROW(G)                                                                                    \
    {                                                                                                          \
        &TransformStridedScalar<G, 0>, &TransformStridedScalar<G, 1>, &TransformStridedScalar<G, 2>,           \
            &TransformStridedScalar<G, 3>, &TransformStridedScalar<G, 4>, &TransformStridedScalar<G, 5>        \
    }

const TransformVerticesStridedFunc TransformVerticesStridedScalar[kTransformVerticesGroupCount]
                                                                 [kTransformVerticesMaxCopyWords + 1] = {
    ORVEX_SCALAR_ROW(0),
    ORVEX_SCALAR_ROW(1),
    ORVEX_SCALAR_ROW(2),
};
#undef ORVEX_SCALAR_ROW

const TransformSpriteVerticesFunc TransformSpriteVerticesKernel[kTransformSpriteVariantCount] = {
    &TransformSprite<0>,
    &TransformSprite<1>,
    &TransformSprite<2>,
};

int GetTransformSpriteVertexSize(TransformSpriteVariant variant)
{
    // Must match what TransformSprite writes: 12 + 12 = 24, then 12 more for the normal and 16
    // more for the tangent. variant is used as an index unchecked.
    static const int kSizes[kTransformSpriteVariantCount] = {24, 36, 52};
    return kSizes[variant];
}
