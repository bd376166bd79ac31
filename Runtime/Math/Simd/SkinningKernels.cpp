/*
 * Skins vertices on the processor: the bone matrices of a vertex are blended by weight into one
 * matrix, which moves its position and turns its normal and tangent. Scalar templates fill the
 * reference table and the strided form. On x86 the main table leads to one of two vector builds of
 * a shared source, chosen on each call; elsewhere it uses the scalar templates too. The influence
 * records must be of the type that belongs to the chosen bone variant.
 */
#include "Runtime/Math/Simd/SkinningKernels.h"

#include <atomic>
#include <cstring>

#include "Runtime/Math/Matrix4x4.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVEX_SKINNING_X86 1
#endif

// ---- the scalar reference and the strided kernels ----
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
        // Weights are used as given, not rescaled to sum to 1: with 0.75 and 0.25, x offsets of 4
        // and 8 blend to 3 + 2 = 5.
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
        // All four matrices are read even where a weight is 0, so unused slots still need a valid
        // index.
        const float* m0 = bones[w.boneIndex[0]].m_Data;
        const float* m1 = bones[w.boneIndex[1]].m_Data;
        const float* m2 = bones[w.boneIndex[2]].m_Data;
        const float* m3 = bones[w.boneIndex[3]].m_Data;
        for (int i = 0; i < 16; ++i)
            out[i] = m0[i] * w.weight[0] + m1[i] * w.weight[1] + m2[i] * w.weight[2] + m3[i] * w.weight[3];
    }
};

// Applies the upper 3x3 part, and adds the translation in elements 12 to 14 for points alone, as
// directions have no position. The vector is copied out before anything is written, so in and out
// may be the same address, and memcpy accepts any alignment.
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
    // A position takes 12 bytes, a normal 12 more and a tangent 16 more; this must agree with
    // GetSkinVertexSize.
    const int stride = Channels == 0 ? 12 : Channels == 1 ? 24 : 40;
    // Tests just the start of a vertex, so the range has to hold whole vertices; a partial last
    // one would be read past end.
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

template <int Bones>
void SkinStrided(const Matrix4x4f* bones, const uint8_t* src, uint8_t* dst, int count, const void* influences,
                 const SkinStridedLayout& layout)
{
    typedef typename Influence<Bones>::Record Record;
    const uint8_t* weights = static_cast<const uint8_t*>(influences);
    // The strides may differ, but source and destination share the offsets inside a vertex, and
    // influence records are tightly packed. Bytes outside the handled channels are not copied.
    for (int v = 0; v < count; ++v, src += layout.sourceStride, dst += layout.destinationStride)
    {
        Record w;
        std::memcpy(&w, weights + v * sizeof(Record), sizeof(w));
        float b[16];
        Influence<Bones>::Blend(bones, w, b);
        Transform3(b, src, dst, true);
        if (layout.normals)
            Transform3(b, src + layout.normalOffset, dst + layout.normalOffset, false);
        if (layout.tangents)
        {
            Transform3(b, src + layout.tangentOffset, dst + layout.tangentOffset, false);
            std::memcpy(dst + layout.tangentOffset + 12, src + layout.tangentOffset + 12, 4);
        }
    }
}
} // namespace

#if ORVEX_SKINNING_X86
namespace
{
namespace sse2
{
#define ORVEX_SKIN_MADD(a, b, c) _mm_add_ps(_mm_mul_ps(a, b), c)
#define ORVEX_SKIN_TARGET
#include "Runtime/Math/Simd/SkinningKernelsSSE.inl"
#undef ORVEX_SKIN_TARGET
#undef ORVEX_SKIN_MADD
} // namespace sse2
} // namespace

namespace
{
namespace fma
{
// The same source is built again with fused steps. They round once instead of twice, so results
// may differ from the sse2 build in the last bits.
#define ORVEX_SKIN_MADD(a, b, c) _mm_fmadd_ps(a, b, c)
#define ORVEX_SKIN_AVX_BLEND 1
// Enables the instructions per function, so the rest of the file need not be built for them;
// UseFMA has to guard each call.
#define ORVEX_SKIN_TARGET __attribute__((target("avx,fma")))
#include "Runtime/Math/Simd/SkinningKernelsSSE.inl"
#undef ORVEX_SKIN_TARGET
#undef ORVEX_SKIN_AVX_BLEND
#undef ORVEX_SKIN_MADD
} // namespace fma
} // namespace

namespace
{
bool DetectFMA()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx");
}
const bool s_HasFMA = DetectFMA();
std::atomic<bool> s_WithoutFMA{false};

inline bool UseFMA()
{
    return s_HasFMA && !s_WithoutFMA.load(std::memory_order_relaxed);
}

template <int Bones, int Channels>
void Dispatch(const Matrix4x4f* bones, const uint8_t* src, const uint8_t* end, const void* influences, uint8_t* dst)
{
    // Bone counts 1, 2 and 4 become rows 0, 1 and 2. The path is chosen once per call, not per
    // vertex.
    constexpr int b = Bones == 1 ? 0 : Bones == 2 ? 1 : 2;
    (UseFMA() ? fma::kTable : sse2::kTable)[b][Channels](bones, src, end, influences, dst);
}
} // namespace
#define ORVEX_SKIN_KERNEL Dispatch
#else
namespace
{
inline bool UseFMA() { return false; }
// Lets the setter work here too; the value has no effect, as UseFMA is constantly false.
std::atomic<bool> s_WithoutFMA{false};
} // namespace
#define ORVEX_SKIN_KERNEL Skin
#endif

const SkinVerticesFunc SkinVertices[kSkinBoneVariantCount][kSkinChannelVariantCount] = {
    {&ORVEX_SKIN_KERNEL<1, 0>, &ORVEX_SKIN_KERNEL<1, 1>, &ORVEX_SKIN_KERNEL<1, 2>},
    {&ORVEX_SKIN_KERNEL<2, 0>, &ORVEX_SKIN_KERNEL<2, 1>, &ORVEX_SKIN_KERNEL<2, 2>},
    {&ORVEX_SKIN_KERNEL<4, 0>, &ORVEX_SKIN_KERNEL<4, 1>, &ORVEX_SKIN_KERNEL<4, 2>},
};
#undef ORVEX_SKIN_KERNEL

const SkinVerticesFunc SkinVerticesReference[kSkinBoneVariantCount][kSkinChannelVariantCount] = {
    {&Skin<1, 0>, &Skin<1, 1>, &Skin<1, 2>},
    {&Skin<2, 0>, &Skin<2, 1>, &Skin<2, 2>},
    {&Skin<4, 0>, &Skin<4, 1>, &Skin<4, 2>},
};

void SkinVerticesStrided(int bonesVariant, const Matrix4x4f* bones, const uint8_t* source, uint8_t* destination,
                         int vertexCount, const void* influences, const SkinStridedLayout& layout)
{
    // This form runs the scalar code on every processor; an unknown variant leaves the destination
    // untouched.
    switch (bonesVariant)
    {
        case kSkinOneBone: SkinStrided<1>(bones, source, destination, vertexCount, influences, layout); break;
        case kSkinTwoBones: SkinStrided<2>(bones, source, destination, vertexCount, influences, layout); break;
        case kSkinFourBones: SkinStrided<4>(bones, source, destination, vertexCount, influences, layout); break;
        default: break;
    }
}

bool SkinningKernelsUseFMAInstructions()
{
    return UseFMA();
}

bool SetSkinningKernelsWithoutFMA(bool withoutFMA)
{
    return s_WithoutFMA.exchange(withoutFMA);
}

int GetSkinBoneVariant(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
        case 1: return kSkinOneBone;
        case 2: return kSkinTwoBones;
        case 4: return kSkinFourBones;
        // Other counts, such as 3, have no kernel: test for -1 before using the result as a table
        // row.
        default: return -1;
    }
}

int GetSkinVertexSize(SkinChannels channels)
{
    static const int kSizes[kSkinChannelVariantCount] = {12, 24, 40};
    // There is no range check, so channels has to be below kSkinChannelVariantCount.
    return kSizes[channels];
}
