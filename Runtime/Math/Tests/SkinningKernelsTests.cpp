#include <gtest/gtest.h>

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

    Fixture()
    {
        MathTest::Random rnd(33);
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

    Matrix4x4f Blend(int bonesPerVertex, int v) const
    {
        Matrix4x4f m;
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
        ASSERT_GE(variant, 0);
        for (int channels = 0; channels < kSkinChannelVariantCount; ++channels)
        {
            const int size = GetSkinVertexSize(SkinChannels(channels));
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
                EXPECT_TRUE(MathTest::Near(Vector3f(out), m.MultiplyPoint3(Vector3f(in)), 1e-4f));
                if (channels >= 1)
                {
                    EXPECT_TRUE(MathTest::Near(Vector3f(out + 3), m.MultiplyVector3(Vector3f(in + 3)), 1e-4f));
                }
                if (channels >= 2)
                {
                    EXPECT_TRUE(MathTest::Near(Vector3f(out + 6), m.MultiplyVector3(Vector3f(in + 6)), 1e-4f));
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
