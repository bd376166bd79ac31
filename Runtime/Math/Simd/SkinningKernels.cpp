#include "Runtime/Math/Simd/SkinningKernels.h"

#include <cstring>

#include "Runtime/Math/Matrix4x4.h"

namespace
{
template <int Bones>
struct Influence;

template <>
struct Influence<1>
{
    typedef BoneWeights1 Record;
    static void Blend(const Matrix4x4f* bones, const Record& w, float* out)
    {
        std::memcpy(out, bones[w.boneIndex].m_Data, 64);
    }
};

template <>
struct Influence<2>
{
    typedef BoneWeights2 Record;
    static void Blend(const Matrix4x4f* bones, const Record& w, float* out)
    {
        const float* m0 = bones[w.boneIndex[0]].m_Data;
        const float* m1 = bones[w.boneIndex[1]].m_Data;
        for (int i = 0; i < 16; ++i)
            out[i] = m0[i] * w.weight[0] + m1[i] * w.weight[1];
    }
};

template <>
struct Influence<4>
{
    typedef BoneWeights4 Record;
    static void Blend(const Matrix4x4f* bones, const Record& w, float* out)
    {
        const float* m0 = bones[w.boneIndex[0]].m_Data;
        const float* m1 = bones[w.boneIndex[1]].m_Data;
        const float* m2 = bones[w.boneIndex[2]].m_Data;
        const float* m3 = bones[w.boneIndex[3]].m_Data;
        for (int i = 0; i < 16; ++i)
            out[i] = m0[i] * w.weight[0] + m1[i] * w.weight[1] + m2[i] * w.weight[2] + m3[i] * w.weight[3];
    }
};

inline void Transform3(const float* m, const uint8_t* in, uint8_t* out, bool point)
{
    float v[3];
    std::memcpy(v, in, sizeof(v));
    float r[3];
    for (int i = 0; i < 3; ++i)
    {
        r[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2];
        if (point)
            r[i] += m[12 + i];
    }
    std::memcpy(out, r, sizeof(r));
}

template <int Bones, int Channels>
void Skin(const Matrix4x4f* bones, const uint8_t* src, const uint8_t* end, const void* influences, uint8_t* dst)
{
    typedef typename Influence<Bones>::Record Record;
    const uint8_t* weights = static_cast<const uint8_t*>(influences);
    const int stride = Channels == 0 ? 12 : Channels == 1 ? 24 : 40;
    while (src < end)
    {
        Record w;
        std::memcpy(&w, weights, sizeof(w));
        float b[16];
        Influence<Bones>::Blend(bones, w, b);
        Transform3(b, src, dst, true);
        if (Channels >= 1)
            Transform3(b, src + 12, dst + 12, false);
        if (Channels >= 2)
        {
            Transform3(b, src + 24, dst + 24, false);
            std::memcpy(dst + 36, src + 36, 4);
        }
        src += stride;
        dst += stride;
        weights += sizeof(Record);
    }
}
} // namespace

const SkinVerticesFunc SkinVertices[kSkinBoneVariantCount][kSkinChannelVariantCount] = {
    {&Skin<1, 0>, &Skin<1, 1>, &Skin<1, 2>},
    {&Skin<2, 0>, &Skin<2, 1>, &Skin<2, 2>},
    {&Skin<4, 0>, &Skin<4, 1>, &Skin<4, 2>},
};

int GetSkinBoneVariant(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
        case 1: return kSkinOneBone;
        case 2: return kSkinTwoBones;
        case 4: return kSkinFourBones;
        default: return -1;
    }
}

int GetSkinVertexSize(SkinChannels channels)
{
    static const int kSizes[kSkinChannelVariantCount] = {12, 24, 40};
    return kSizes[channels];
}
