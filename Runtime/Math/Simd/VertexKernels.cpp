#include "Runtime/Math/Simd/VertexKernels.h"

#include <cstring>

#include "Runtime/Math/Matrix4x4.h"

namespace
{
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
void TransformStrided(const uint8_t* src, const uint8_t* end, const uint8_t* extra, const Matrix4x4f& matrix,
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
        if (K > 0)
        {
            std::memcpy(dst, extra, 4 * K);
            dst += 4 * K;
            extra += stride;
        }
        if (Group >= 2)
        {
            m.Direction(tangent, dst);
            std::memcpy(dst + 12, tangent + 12, 4);
            dst += 16;
            tangent += stride;
        }
        src += stride;
    }
}

template <int Variant>
void TransformSprite(const uint8_t* src, const uint8_t* end, const Matrix4x4f& matrix, uint8_t* dst, uint32_t color)
{
    const LoadedMatrix m(matrix);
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

const TransformSpriteVerticesFunc TransformSpriteVerticesKernel[kTransformSpriteVariantCount] = {
    &TransformSprite<0>,
    &TransformSprite<1>,
    &TransformSprite<2>,
};

int GetTransformSpriteVertexSize(TransformSpriteVariant variant)
{
    static const int kSizes[kTransformSpriteVariantCount] = {24, 36, 52};
    return kSizes[variant];
}
