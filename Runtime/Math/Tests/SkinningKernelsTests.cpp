/*
 * Runs the vertex skinning kernels for one, two and four bones per vertex and for position, normal
 * and tangent channels, and compares them with slower calculations of the same result. The first
 * test uses blended matrices as its yardstick; the random-data tests use the scalar reference
 * kernels, which themselves are not checked against anything else here. Kernels are picked from
 * tables by bone variant and channel set, and vertices are packed floats in the order position,
 * normal, tangent. Filler bytes after or between the outputs show any write outside the skinned
 * channels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/SkinningKernels.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

namespace
{
const int kBoneCount = 4;
const int kVertexCount = 3;

struct Fixture
{
    Matrix4x4f bones[kBoneCount];
    float vertices[kVertexCount][10]; // position, normal, tangent
    BoneWeights1 w1[kVertexCount];
    BoneWeights2 w2[kVertexCount];
    BoneWeights4 w4[kVertexCount];

    // A fixed seed makes each run use the same data. The weights add up to 1, and the modulo keeps
    // each bone index inside the array.
    Fixture()
    {
        MathTest::Random rnd(33);
        // The fourth quaternion component is fixed at 1, so its length cannot be zero when it is
        // normalised.
        for (Matrix4x4f& b : bones)
            b.SetTRS(Vector3f(rnd.Range(-5, 5), rnd.Range(-5, 5), rnd.Range(-5, 5)),
                     Normalize(Quaternionf(rnd.Range(-1, 1), rnd.Range(-1, 1), rnd.Range(-1, 1), 1.0f)),
                     Vector3f(rnd.Range(0.5f, 2), rnd.Range(0.5f, 2), rnd.Range(0.5f, 2)));
        for (auto& v : vertices)
            for (float& f : v)
                f = rnd.Range(-1, 1);
        for (int i = 0; i < kVertexCount; ++i)
        {
            w1[i] = BoneWeights1{(i + 1) % kBoneCount};
            w2[i] = BoneWeights2{{0.7f, 0.3f}, {i % kBoneCount, (i + 2) % kBoneCount}};
            w4[i] = BoneWeights4{{0.1f, 0.2f, 0.3f, 0.4f}, {3, 2, 1, i % kBoneCount}};
        }
    }

    // Skinning is linear, so transforming by the weighted sum of the matrices equals summing the
    // transformed vertices. For vertex 0 with two bones this is 0.7 * bones[0] + 0.3 * bones[2]. A
    // single bone has no stored weight and counts as 1.
    Matrix4x4f Blend(int bonesPerVertex, int v) const
    {
        Matrix4x4f m;
        // The loop only adds, so anything left in the matrix would end up in the blend.
        m.SetZero();
        int n = bonesPerVertex;
        for (int k = 0; k < n; ++k)
        {
            int index = n == 1 ? w1[v].boneIndex : n == 2 ? w2[v].boneIndex[k] : w4[v].boneIndex[k];
            float weight = n == 1 ? 1.0f : n == 2 ? w2[v].weight[k] : w4[v].weight[k];
            for (int i = 0; i < 16; ++i)
                m[i] += bones[index][i] * weight;
        }
        return m;
    }
    const void* Weights(int bonesPerVertex) const
    {
        return bonesPerVertex == 1 ? (const void*)w1 : bonesPerVertex == 2 ? (const void*)w2 : (const void*)w4;
    }
};
} // namespace

TEST(SkinVertices, EveryKernelMatchesTheBlendedMatrixReference)
{
    Fixture f;
    const int bonesPerVertex[] = {1, 2, 4};
    for (int bones : bonesPerVertex)
    {
        const int variant = GetSkinBoneVariant(bones);
        // The variant is a table index, so -1 must stop the test before the lookup.
        ASSERT_GE(variant, 0);
        // Channel sets build on each other: 0 is position, 1 adds the normal, 2 adds the tangent.
        for (int channels = 0; channels < kSkinChannelVariantCount; ++channels)
        {
            const int size = GetSkinVertexSize(SkinChannels(channels));
            // The destination has 8 spare bytes of 0xEE behind the last vertex. Copying the first
            // size bytes of each 10-float vertex is enough because the channels lie in table
            // order.
            std::vector<uint8_t> src(kVertexCount * size), dst(kVertexCount * size + 8, 0xEE);
            for (int v = 0; v < kVertexCount; ++v)
                std::memcpy(&src[v * size], f.vertices[v], size);
            SkinVertices[variant][channels](f.bones, src.data(), src.data() + src.size(), f.Weights(bones),
                                            dst.data());
            for (int v = 0; v < kVertexCount; ++v)
            {
                Matrix4x4f m = f.Blend(bones, v);
                float out[10];
                std::memcpy(out, &dst[v * size], size);
                const float* in = f.vertices[v];
                // Positions take the translation; normals and tangents below use only the 3x3 part
                // and are not normalised afterwards.
                EXPECT_TRUE(MathTest::Near(Vector3f(out), m.MultiplyPoint3(Vector3f(in)), 1e-4f));
                if (channels >= 1)
                {
                    EXPECT_TRUE(MathTest::Near(Vector3f(out + 3), m.MultiplyVector3(Vector3f(in + 3)), 1e-4f));
                }
                if (channels >= 2)
                {
                    EXPECT_TRUE(MathTest::Near(Vector3f(out + 6), m.MultiplyVector3(Vector3f(in + 6)), 1e-4f));
                    // The fourth tangent component is passed through unchanged, not transformed.
                    EXPECT_EQ(out[9], in[9]);
                }
            }
            EXPECT_EQ(dst[src.size()], 0xEE) << "bones " << bones << " channels " << channels;
        }
    }
}

TEST(SkinVertices, WeightsAreNotRenormalised)
{
    Matrix4x4f bones[2];
    // Both bones are identity matrices, so only the weights act: 0.25 + 0.25 = 0.5 turns 2, 4, 6
    // into 1, 2, 3.
    bones[1].SetTranslation(Vector3f(0, 0, 0));
    const float src[3] = {2, 4, 6};
    BoneWeights2 w{{0.25f, 0.25f}, {0, 1}};
    float dst[3];
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    SkinVertices[kSkinTwoBones][kSkinPosition](bones, s, s + sizeof(src), &w, reinterpret_cast<uint8_t*>(dst));
    EXPECT_EQ(dst[0], 1.0f);
    EXPECT_EQ(dst[1], 2.0f);
    EXPECT_EQ(dst[2], 3.0f);
}

TEST(SkinVertices, OnlyOneTwoAndFourBonesHaveKernels)
{
    const int counts[] = {0, 3, 5, 8, -1};
    for (int n : counts)
        EXPECT_EQ(GetSkinBoneVariant(n), -1) << n;
}

namespace
{
// Harsher data than Fixture: matrices of arbitrary numbers and weights that need not add up to 1.
// That is enough for comparing two kernels, which have to agree on any input.
struct RandomSkin
{
    static const int kBones = 16;
    static const int kVertices = 37; // not a multiple of any unroll
    Matrix4x4f bones[kBones];
    std::vector<float> vertices;
    std::vector<BoneWeights1> w1;
    std::vector<BoneWeights2> w2;
    std::vector<BoneWeights4> w4;

    explicit RandomSkin(uint32_t seed) : vertices(kVertices * 10), w1(kVertices), w2(kVertices), w4(kVertices)
    {
        MathTest::Random rnd(seed);
        for (Matrix4x4f& b : bones)
            for (int i = 0; i < 16; ++i)
                b[i] = rnd.Range(-3, 3);
        for (float& f : vertices)
            f = rnd.Range(-2, 2);
        // Cutting off the fraction gives 0 to 15; the upper limit of 15.99 keeps 16 from ever
        // coming out.
        auto index = [&] { return int32_t(rnd.Range(0, kBones - 0.01f)); };
        for (int v = 0; v < kVertices; ++v)
        {
            w1[v] = BoneWeights1{index()};
            w2[v] = BoneWeights2{{rnd.Range(0, 1), rnd.Range(0, 1)}, {index(), index()}};
            w4[v] = BoneWeights4{{rnd.Range(0, 1), rnd.Range(0, 1), rnd.Range(0, 1), rnd.Range(0, 1)},
                                 {index(), index(), index(), index()}};
        }
    }
    // Takes the table variant 0, 1 or 2, unlike Fixture::Weights, which takes the number of bones.
    const void* Weights(int variant) const
    {
        return variant == 0 ? (const void*)w1.data() : variant == 1 ? (const void*)w2.data() : (const void*)w4.data();
    }
};

::testing::AssertionResult NearRelative(const float* a, const float* b, int count, float eps)
{
    // The tolerance is absolute for expected values up to 1 and relative above: with eps 1e-5 an
    // expected 200 may be off by 0.002. The negated comparison makes a NaN fail.
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(a[i] - b[i]) <= eps * std::max(1.0f, std::fabs(b[i]))))
            return ::testing::AssertionFailure() << "float " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}
} // namespace

// Every vector variant, with and without fused multiply-adds, against the scalar kernels. The
// counts cover a lone vertex and every way pairs of vertices end.
TEST(SkinVertices, VectorKernelsMatchTheScalarReferenceOnRandomData)
{
    const RandomSkin data(7);
    const bool fmaPaths[] = {false, true};
    const int counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, RandomSkin::kVertices};
    for (bool withoutFMA : fmaPaths)
    {
        // This switch is shared by all kernels, so the former setting is kept and put back after
        // the loops.
        const bool previous = SetSkinningKernelsWithoutFMA(withoutFMA);
        for (int count : counts)
            for (int b = 0; b < kSkinBoneVariantCount; ++b)
                for (int c = 0; c < kSkinChannelVariantCount; ++c)
                {
                    const int size = GetSkinVertexSize(SkinChannels(c));
                    std::vector<uint8_t> src(size_t(count) * size);
                    // The source data has 10 floats per vertex whatever the channel set, so it is
                    // repacked to the size this kernel expects.
                    for (int v = 0; v < count; ++v)
                        std::memcpy(&src[v * size], &data.vertices[v * 10], size);
                    std::vector<uint8_t> fast(src.size() + 4, 0xEE), slow(src.size());
                    SkinVertices[b][c](data.bones, src.data(), src.data() + src.size(), data.Weights(b),
                                       fast.data());
                    SkinVerticesReference[b][c](data.bones, src.data(), src.data() + src.size(), data.Weights(b),
                                                slow.data());
                    EXPECT_TRUE(NearRelative(reinterpret_cast<const float*>(fast.data()),
                                             reinterpret_cast<const float*>(slow.data()), int(src.size() / 4), 1e-5f))
                        << "bones " << b << " channels " << c << " vertices " << count << " without FMA "
                        << withoutFMA;
                    EXPECT_EQ(fast[src.size()], 0xEE) << "wrote past the last vertex";
                }
        SetSkinningKernelsWithoutFMA(previous);
    }
}

// The strided kernels honour strides and offsets, leave other bytes alone, and skin tangents
// without normals.
TEST(SkinVertices, StridedKernelsHonourTheLayout)
{
    const RandomSkin data(11);
    const int kStride = 48; // position 0, a colour at 12, tangent at 16, normal at 32
    SkinStridedLayout layout;
    layout.sourceStride = kStride;
    // Different from the source stride, so a kernel that mixed up the two would write to the wrong
    // places.
    layout.destinationStride = kStride + 4;
    layout.normalOffset = 32;
    layout.tangentOffset = 16;
    const int n = RandomSkin::kVertices;
    std::vector<uint8_t> src(n * kStride);
    // Fills all 12 floats of a vertex, the colour included. The index wraps because the last
    // vertex would read up to 36 * 10 + 11 = 371 in an array of 370.
    for (int v = 0; v < n; ++v)
        for (int i = 0; i < kStride / 4; ++i)
            reinterpret_cast<float*>(&src[v * kStride])[i] = data.vertices[(v * 10 + i) % data.vertices.size()];
    struct Case
    {
        bool normals, tangents;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& k : cases)
        for (int b = 0; b < kSkinBoneVariantCount; ++b)
        {
            layout.normals = k.normals;
            layout.tangents = k.tangents;
            // Every byte starts as 0xAB, so a byte that still holds it was not written.
            std::vector<uint8_t> dst(n * layout.destinationStride, 0xAB);
            SkinVerticesStrided(b, data.bones, src.data(), dst.data(), n, data.Weights(b), layout);
            // The packed reference over the same vertex, channel by channel.
            for (int v = 0; v < n; ++v)
            {
                const uint8_t* in = &src[v * kStride];
                const uint8_t* out = &dst[v * layout.destinationStride];
                float packed[10], expect[10];
                std::memcpy(packed, in, 12);
                // Without normals the tangent's bytes fill this slot; the reference result for it
                // is then not compared.
                std::memcpy(packed + 3, in + (k.normals ? 32 : 16), 12);
                std::memcpy(packed + 6, in + 16, 16);
                // Weights have no stride of their own: an entry is one index (4 bytes), two
                // weights and two indices (16), or four of each (32).
                const uint8_t* weights = static_cast<const uint8_t*>(data.Weights(b)) +
                                         v * (b == 0 ? 4 : b == 1 ? 16 : 32);
                // Skins a single vertex of 40 bytes with the full channel set, whatever the
                // strided call was asked for.
                SkinVerticesReference[b][2](data.bones, reinterpret_cast<uint8_t*>(packed),
                                            reinterpret_cast<uint8_t*>(packed) + 40, weights,
                                            reinterpret_cast<uint8_t*>(expect));
                float got[4];
                std::memcpy(got, out, 12);
                EXPECT_TRUE(NearRelative(got, expect, 3, 1e-6f));
                if (k.normals)
                {
                    std::memcpy(got, out + 32, 12);
                    EXPECT_TRUE(NearRelative(got, expect + 3, 3, 1e-6f));
                }
                if (k.tangents)
                {
                    std::memcpy(got, out + 16, 16);
                    EXPECT_TRUE(NearRelative(got, expect + 6, 4, 1e-6f));
                }
                EXPECT_EQ(out[12], 0xAB) << "the colour is not a skinned channel";
                // A channel that is switched off must be left alone in the destination, not copied
                // from the source.
                if (!k.tangents)
                {
                    EXPECT_EQ(out[16], 0xAB);
                }
                if (!k.normals)
                {
                    EXPECT_EQ(out[32], 0xAB);
                }
            }
        }
}
