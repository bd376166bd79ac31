/*
 * Checks the vertex transform kernels of two function tables by running them on small interleaved
 * buffers and inspecting the bytes they write. For the strided table, MakeSource and SampleMatrix
 * supply the input, and ExpectedBatched works out the packed output with plain Matrix4x4f calls.
 * Where the destination is prefilled with kGuard, a write past the expected end shows up as a
 * changed byte. The other tests use hand-written vertices whose results can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/VertexKernels.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

namespace
{
const int kVertexCount = 5;
const int kStride = 64; // interleaved: position, normal, tangent at 24, extra words at 40
const int kTangentOffset = 24;
// Bytes 40 to 63 leave room for six extra words per vertex; copying more would read into the next
// vertex, and past the buffer at the last one.
const int kExtraOffset = 40;
const uint8_t kGuard = 0xCD;

Matrix4x4f SampleMatrix()
{
    Matrix4x4f m;
    // The four quaternion numbers have a squared length of 1.02, so they must be normalized to
    // give a pure rotation.
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.3f, -0.2f, 0.5f, 0.8f)), Vector3f(2, 1, 0.5f));
    return m;
}

std::vector<uint8_t> MakeSource()
{
    std::vector<uint8_t> src(kVertexCount * kStride);
    MathTest::Random rnd(21);
    // Fills the words with ordinary floats, extra words included, because the comparison in the
    // test reads them as floats and a NaN would fail ASSERT_NEAR.
    for (size_t i = 0; i < src.size() / 4; ++i)
    {
        float f = rnd.Range(-3.0f, 3.0f);
        std::memcpy(&src[i * 4], &f, 4);
    }
    return src;
}

void AppendFloats(std::vector<uint8_t>& out, const float* f, int n)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(f);
    out.insert(out.end(), p, p + 4 * n);
}

// Builds the packed output a batching kernel must produce, vertex by vertex.
std::vector<uint8_t> ExpectedBatched(const std::vector<uint8_t>& src, const Matrix4x4f& m, int group, int k)
{
    std::vector<uint8_t> out;
    for (int v = 0; v < kVertexCount; ++v)
    {
        const uint8_t* vtx = &src[v * kStride];
        Vector3f p, n, t;
        std::memcpy(&p, vtx, 12);
        std::memcpy(&n, vtx + 12, 12);
        std::memcpy(&t, vtx + kTangentOffset, 12);
        Vector3f tp = m.MultiplyPoint3(p);
        AppendFloats(out, tp.GetPtr(), 3);
        if (group >= 1)
        {
            // The result is not normalized again, so under the scale of SampleMatrix a kernel that
            // renormalized would not match.
            Vector3f tn = m.MultiplyVector3(n);
            AppendFloats(out, tn.GetPtr(), 3);
        }
        // The extra words go between normal and tangent. With group 2 and k = 2 the offsets are
        // position 0, normal 12, extra 24 and tangent 32, 48 bytes in total.
        out.insert(out.end(), vtx + kExtraOffset, vtx + kExtraOffset + 4 * k);
        if (group >= 2)
        {
            Vector3f tt = m.MultiplyVector3(t);
            AppendFloats(out, tt.GetPtr(), 3);
            // The fourth tangent float is copied as it is; the matrix only acts on the first
            // three.
            out.insert(out.end(), vtx + kTangentOffset + 12, vtx + kTangentOffset + 16);
        }
    }
    return out;
}
} // namespace

TEST(TransformVerticesStrided, EveryTableEntryWritesItsLayoutAndNothingMore)
{
    const std::vector<uint8_t> src = MakeSource();
    const Matrix4x4f m = SampleMatrix();
    for (int group = 0; group < kTransformVerticesGroupCount; ++group)
    {
        for (int k = 0; k <= kTransformVerticesMaxCopyWords; ++k)
        {
            std::vector<uint8_t> expected = ExpectedBatched(src, m, group, k);
            std::vector<uint8_t> dst(expected.size() + 16, kGuard);
            TransformVerticesStrided[group][k](src.data(), src.data() + src.size(), src.data() + kExtraOffset, m,
                                               dst.data(), kStride, src.data() + kTangentOffset);
            // Checks the reference itself before it is used: group 1 with k = 3 gives 24 + 12 = 36
            // bytes per vertex, 180 for the five.
            const size_t sizePerVertex = (group == 0 ? 12 : group == 1 ? 24 : 40) + 4 * k;
            ASSERT_EQ(expected.size(), sizePerVertex * kVertexCount);
            for (size_t i = 0; i < expected.size(); i += 4)
            {
                float e, a;
                std::memcpy(&e, &expected[i], 4);
                std::memcpy(&a, &dst[i], 4);
                ASSERT_NEAR(a, e, 1e-5f) << "group " << group << " k " << k << " byte " << i;
            }
            // The 16 bytes behind the last vertex must still hold the guard value.
            for (size_t i = expected.size(); i < dst.size(); ++i)
                ASSERT_EQ(dst[i], kGuard) << "group " << group << " k " << k;
        }
    }
}

TEST(TransformVerticesStrided, CopyWidthEightPlacesTwoWordsBeforeTheTangent)
{
    // The source has the tangent at 24 and the extra words at 40; Out has them the other way
    // round, extra at 24 and tangent at 32.
    struct Source
    {
        float p[3], n[3], t[4];
        uint32_t extra[2];
    } src[2] = {{{1, 2, 3}, {0, 1, 0}, {1, 0, 0, -1}, {0xAABBCCDD, 0x7FC00001}},
                {{4, 5, 6}, {0, 0, 1}, {0, 1, 0, 1}, {1, 2}}};
    // The exact comparisons below rely on a default-constructed matrix being the identity.
    Matrix4x4f id;
    struct Out
    {
        float p[3], n[3];
        uint32_t extra[2];
        float t[4];
    } out[2];
    static_assert(sizeof(Out) == 48, "tight layout");
    const uint8_t* base = reinterpret_cast<const uint8_t*>(src);
    TransformVerticesStrided[kTransformVerticesPositionNormalTangent][2](
        base, base + sizeof(src), base + offsetof(Source, extra), id, reinterpret_cast<uint8_t*>(out), sizeof(Source),
        base + offsetof(Source, t));
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_EQ(out[v].extra[0], src[v].extra[0]);
        EXPECT_EQ(out[v].extra[1], src[v].extra[1]); // a NaN bit pattern is copied bit for bit
        EXPECT_EQ(0, std::memcmp(out[v].t, src[v].t, 16));
        EXPECT_EQ(0, std::memcmp(out[v].n, src[v].n, 12));
    }
}

TEST(TransformVerticesStrided, EmptyRangeWritesNothing)
{
    const std::vector<uint8_t> src = MakeSource();
    uint8_t dst[8];
    std::memset(dst, kGuard, sizeof(dst));
    // Begin and end are the same pointer, so there is no vertex to process. A single vertex of
    // this entry would take 40 + 20 = 60 bytes, far more than dst holds.
    TransformVerticesStrided[2][5](src.data(), src.data(), src.data(), SampleMatrix(), dst, kStride, src.data());
    for (uint8_t b : dst)
        EXPECT_EQ(b, kGuard);
}

TEST(TransformSpriteVerticesKernel, IdentityGivesFixedNormalAndTangent)
{
    struct SpriteVertex
    {
        float p[3], uv[2];
    } src[2] = {{{1, 2, 3}, {0.25f, 0.75f}}, {{-1, 0, 5}, {1, 0}}};
    const uint8_t* base = reinterpret_cast<const uint8_t*>(src);
    const uint32_t color = 0x80FF0011;
    Matrix4x4f m;
    m.SetTranslation(Vector3f(10, 0, 0));
    for (int variant = 0; variant < kTransformSpriteVariantCount; ++variant)
    {
        const int size = GetTransformSpriteVertexSize(TransformSpriteVariant(variant));
        std::vector<uint8_t> dst(2 * size + 4, kGuard);
        TransformSpriteVerticesKernel[variant](base, base + sizeof(src), m, dst.data(), color);
        for (int v = 0; v < 2; ++v)
        {
            const uint8_t* o = &dst[v * size];
            // Thirteen floats hold the largest layout, variant 2: position 3, normal 3, color 1,
            // uv 2 and tangent 4, or 52 bytes.
            float f[13];
            std::memcpy(f, o, size);
            // Exact comparison works because 1 + 10 and -1 + 10 have no rounding error in float.
            EXPECT_EQ(f[0], src[v].p[0] + 10.0f);
            EXPECT_EQ(f[1], src[v].p[1]);
            // Float index of the color: 3 right after the position, or 6 when a normal comes
            // between.
            int at = 3;
            if (variant >= 1)
            {
                EXPECT_EQ(f[3], 0.0f);
                EXPECT_EQ(f[4], 0.0f);
                EXPECT_EQ(f[5], -1.0f);
                at = 6;
            }
            uint32_t c;
            // Read back as an integer, so that the color is compared by its bits and not as a
            // float.
            std::memcpy(&c, o + at * 4, 4);
            EXPECT_EQ(c, color);
            EXPECT_EQ(f[at + 1], src[v].uv[0]);
            EXPECT_EQ(f[at + 2], src[v].uv[1]);
            if (variant == 2)
            {
                // The sprite source has no tangent, so the kernel must write this constant; it
                // starts at float 9, after the uv at 7 and 8.
                const float tangent[4] = {1, 0, 0, -1};
                EXPECT_EQ(0, std::memcmp(&f[9], tangent, 16));
            }
        }
        EXPECT_EQ(dst[2 * size], kGuard);
    }
}
