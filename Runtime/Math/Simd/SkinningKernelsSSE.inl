// The packed SSE kernels, included twice by SkinningKernels.cpp: once for SSE2 and once for AVX
// and FMA, with ORVEX_SKIN_MADD naming the multiply-add of that pass and ORVEX_SKIN_TARGET its
// target attribute. Every function carries the attribute itself: clang takes no target pragma,
// and an intrinsic inlined into a function without its feature does not compile there.
//
// The blended matrix stays in four column registers; a vertex is then three or four multiply-adds
// per channel. Positions and vectors are read by broadcasting floats, so no read strays past the
// vertex. The AVX pass skins two vertices at a time, one per 128-bit half (SkinPairs below).

#if !ORVEX_SKIN_AVX_BLEND
template <int Bones>
ORVEX_SKIN_TARGET inline void BlendColumns(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4]);

template <>
ORVEX_SKIN_TARGET inline void BlendColumns<1>(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4])
{
    int32_t index;
    std::memcpy(&index, record, 4);
    const float* m = bones[index].m_Data;
    c[0] = _mm_loadu_ps(m);
    c[1] = _mm_loadu_ps(m + 4);
    c[2] = _mm_loadu_ps(m + 8);
    c[3] = _mm_loadu_ps(m + 12);
}
#endif

#if ORVEX_SKIN_AVX_BLEND
// Two columns to a 256-bit register halves the blend's loads and multiply-adds. These kernels
// are bound by the instructions they issue, so the index arithmetic is kept short too.
ORVEX_SKIN_TARGET inline void SplitColumns(__m256 c01, __m256 c23, __m128 c[4])
{
    c[0] = _mm256_castps256_ps128(c01);
    c[1] = _mm256_extractf128_ps(c01, 1);
    c[2] = _mm256_castps256_ps128(c23);
    c[3] = _mm256_extractf128_ps(c23, 1);
}

// Bone indices are below the bone count, far under 2^26, so one shift of a 64-bit read turns two
// of them into byte offsets.
struct BoneOffsets
{
    size_t first, second;
};

ORVEX_SKIN_TARGET inline BoneOffsets ReadBoneOffsets(const uint8_t* indices)
{
    uint64_t pair;
    std::memcpy(&pair, indices, 8);
    const uint64_t bytes = pair << 6;
    return BoneOffsets{size_t(uint32_t(bytes)), size_t(bytes >> 32)};
}

ORVEX_SKIN_TARGET inline __m256 LoadBoneColumns(const Matrix4x4f* bones, size_t offset, int firstColumn)
{
    return _mm256_loadu_ps(reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(bones) + offset) +
                           4 * firstColumn);
}

template <int Bones>
ORVEX_SKIN_TARGET inline void BlendColumns256(const Matrix4x4f* bones, const uint8_t* record, __m256& c01,
                                                __m256& c23);

template <>
ORVEX_SKIN_TARGET inline void BlendColumns256<1>(const Matrix4x4f* bones, const uint8_t* record, __m256& c01,
                                                     __m256& c23)
{
    int32_t index;
    std::memcpy(&index, record, 4);
    c01 = _mm256_loadu_ps(bones[index].m_Data);
    c23 = _mm256_loadu_ps(bones[index].m_Data + 8);
}

template <>
ORVEX_SKIN_TARGET inline void BlendColumns256<2>(const Matrix4x4f* bones, const uint8_t* record, __m256& c01,
                                                     __m256& c23)
{
    const float* w = reinterpret_cast<const float*>(record);
    const BoneOffsets b = ReadBoneOffsets(record + 8);
    const __m256 w0 = _mm256_broadcast_ss(w);
    const __m256 w1 = _mm256_broadcast_ss(w + 1);
    c01 = _mm256_fmadd_ps(LoadBoneColumns(bones, b.second, 0), w1,
                          _mm256_mul_ps(LoadBoneColumns(bones, b.first, 0), w0));
    c23 = _mm256_fmadd_ps(LoadBoneColumns(bones, b.second, 2), w1,
                          _mm256_mul_ps(LoadBoneColumns(bones, b.first, 2), w0));
}

template <>
ORVEX_SKIN_TARGET inline void BlendColumns256<4>(const Matrix4x4f* bones, const uint8_t* record, __m256& c01,
                                                     __m256& c23)
{
    const float* w = reinterpret_cast<const float*>(record);
    const BoneOffsets b01 = ReadBoneOffsets(record + 16);
    const BoneOffsets b23 = ReadBoneOffsets(record + 24);
    const size_t offsets[4] = {b01.first, b01.second, b23.first, b23.second};
    const __m256 w0 = _mm256_broadcast_ss(w);
    c01 = _mm256_mul_ps(LoadBoneColumns(bones, offsets[0], 0), w0);
    c23 = _mm256_mul_ps(LoadBoneColumns(bones, offsets[0], 2), w0);
    for (int k = 1; k < 4; ++k)
    {
        const __m256 wk = _mm256_broadcast_ss(w + k);
        c01 = _mm256_fmadd_ps(LoadBoneColumns(bones, offsets[k], 0), wk, c01);
        c23 = _mm256_fmadd_ps(LoadBoneColumns(bones, offsets[k], 2), wk, c23);
    }
}

template <int Bones>
ORVEX_SKIN_TARGET inline void BlendColumns(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4])
{
    __m256 c01, c23;
    BlendColumns256<Bones>(bones, record, c01, c23);
    SplitColumns(c01, c23, c);
}
#else
template <>
ORVEX_SKIN_TARGET inline void BlendColumns<2>(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4])
{
    const float* w = reinterpret_cast<const float*>(record);
    const int32_t* index = reinterpret_cast<const int32_t*>(record + 8);
    const float* m0 = bones[index[0]].m_Data;
    const float* m1 = bones[index[1]].m_Data;
    const __m128 w0 = _mm_load1_ps(w);
    const __m128 w1 = _mm_load1_ps(w + 1);
    for (int k = 0; k < 4; ++k)
        c[k] = ORVEX_SKIN_MADD(_mm_loadu_ps(m1 + 4 * k), w1, _mm_mul_ps(_mm_loadu_ps(m0 + 4 * k), w0));
}

template <>
ORVEX_SKIN_TARGET inline void BlendColumns<4>(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4])
{
    const float* w = reinterpret_cast<const float*>(record);
    const int32_t* index = reinterpret_cast<const int32_t*>(record + 16);
    const float* m0 = bones[index[0]].m_Data;
    const float* m1 = bones[index[1]].m_Data;
    const float* m2 = bones[index[2]].m_Data;
    const float* m3 = bones[index[3]].m_Data;
    const __m128 w0 = _mm_load1_ps(w);
    const __m128 w1 = _mm_load1_ps(w + 1);
    const __m128 w2 = _mm_load1_ps(w + 2);
    const __m128 w3 = _mm_load1_ps(w + 3);
    for (int k = 0; k < 4; ++k)
    {
        __m128 v = _mm_mul_ps(_mm_loadu_ps(m0 + 4 * k), w0);
        v = ORVEX_SKIN_MADD(_mm_loadu_ps(m1 + 4 * k), w1, v);
        v = ORVEX_SKIN_MADD(_mm_loadu_ps(m2 + 4 * k), w2, v);
        c[k] = ORVEX_SKIN_MADD(_mm_loadu_ps(m3 + 4 * k), w3, v);
    }
}

#endif

ORVEX_SKIN_TARGET inline void StoreXYZ(float* out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}

ORVEX_SKIN_TARGET inline __m128 RotateSSE(const __m128 c[4], const float* in)
{
    __m128 r = _mm_mul_ps(c[0], _mm_load1_ps(in));
    r = ORVEX_SKIN_MADD(c[1], _mm_load1_ps(in + 1), r);
    return ORVEX_SKIN_MADD(c[2], _mm_load1_ps(in + 2), r);
}

/// x, y, z of the first, w of the second.
ORVEX_SKIN_TARGET inline __m128 WithW(__m128 xyz, __m128 w)
{
#if ORVEX_SKIN_AVX_BLEND
    return _mm_blend_ps(xyz, w, 8);
#else
    const __m128 hi = _mm_unpackhi_ps(xyz, w);
    return _mm_shuffle_ps(xyz, hi, _MM_SHUFFLE(3, 0, 1, 0));
#endif
}

// One vertex. Wide stores write 16 bytes per channel: the 4 bytes past a channel belong to the
// next channel or the next vertex, which are written after it, so the destination must not
// overlap the source. The last vertex takes exact stores.
template <int Bones, int Channels, bool Wide>
ORVEX_SKIN_TARGET inline void SkinVertexSSE(const Matrix4x4f* bones, const uint8_t* record, const float* in, float* out)
{
    __m128 c[4];
    BlendColumns<Bones>(bones, record, c);
    const __m128 p = _mm_add_ps(RotateSSE(c, in), c[3]);
    __m128 n, t;
    if (Channels >= 1)
        n = RotateSSE(c, in + 3);
    if (Channels >= 2)
        t = WithW(RotateSSE(c, in + 6), _mm_loadu_ps(in + 6));
    if (Wide || Channels >= 1)
        _mm_storeu_ps(out, p);
    else
        StoreXYZ(out, p);
    if (Channels == 1)
    {
        if (Wide)
            _mm_storeu_ps(out + 3, n);
        else
            StoreXYZ(out + 3, n);
    }
    if (Channels >= 2)
    {
        _mm_storeu_ps(out + 3, n);
        _mm_storeu_ps(out + 6, t);
    }
}

#if ORVEX_SKIN_AVX_BLEND
// Two vertices at a time, the first in the low 128 bits and the second in the high. Each channel
// is then three 256-bit multiply-adds whose factors are spread within each half by shuffles,
// where a vertex alone takes three 128-bit multiply-adds and three broadcast loads.
struct PairColumns
{
    __m256 c0, c1, c2, c3;
};

template <int Bones>
ORVEX_SKIN_TARGET inline PairColumns BlendPair(const Matrix4x4f* bones, const uint8_t* record)
{
    constexpr int kRecord = Bones == 1 ? 4 : Bones == 2 ? 16 : 32;
    __m256 a01, a23, b01, b23;
    BlendColumns256<Bones>(bones, record, a01, a23);
    BlendColumns256<Bones>(bones, record + kRecord, b01, b23);
    return PairColumns{_mm256_permute2f128_ps(a01, b01, 0x20), _mm256_permute2f128_ps(a01, b01, 0x31),
                       _mm256_permute2f128_ps(a23, b23, 0x20), _mm256_permute2f128_ps(a23, b23, 0x31)};
}

ORVEX_SKIN_TARGET inline __m256 LoadPair(const float* a, const float* b)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1);
}

template <int Lane>
ORVEX_SKIN_TARGET inline __m256 Spread(__m256 v)
{
    return _mm256_permute_ps(v, Lane * 0x55);
}

ORVEX_SKIN_TARGET inline __m256 RotatePair(const PairColumns& m, __m256 x, __m256 y, __m256 z)
{
    return _mm256_fmadd_ps(m.c2, z, _mm256_fmadd_ps(m.c1, y, _mm256_mul_ps(m.c0, x)));
}

// Reads 16 bytes per channel and may write 4 bytes past the second vertex, so a vertex must follow
// the pair.
template <int Channels>
ORVEX_SKIN_TARGET inline void TransformPair(const PairColumns& m, const float* in, float* out)
{
    constexpr int kFloats = Channels == 0 ? 3 : Channels == 1 ? 6 : 10;
    const __m256 v0 = LoadPair(in, in + kFloats);
    const __m256 p = _mm256_fmadd_ps(m.c2, Spread<2>(v0),
                                     _mm256_fmadd_ps(m.c1, Spread<1>(v0), _mm256_fmadd_ps(m.c0, Spread<0>(v0), m.c3)));
    __m256 n, t;
    if (Channels == 1)
    {
        const __m256 v1 = LoadPair(in + 2, in + kFloats + 2);
        n = RotatePair(m, Spread<1>(v1), Spread<2>(v1), Spread<3>(v1));
    }
    if (Channels == 2)
    {
        const __m256 v1 = LoadPair(in + 4, in + kFloats + 4);
        const __m256 v2 = LoadPair(in + 6, in + kFloats + 6);
        n = RotatePair(m, Spread<3>(v0), Spread<0>(v1), Spread<1>(v1));
        t = _mm256_blend_ps(RotatePair(m, Spread<0>(v2), Spread<1>(v2), Spread<2>(v2)), v2, 0x88);
    }
    // The first vertex before the second: each store's fourth float is put right by a later one.
    _mm_storeu_ps(out, _mm256_castps256_ps128(p));
    if (Channels >= 1)
        _mm_storeu_ps(out + 3, _mm256_castps256_ps128(n));
    if (Channels == 2)
        _mm_storeu_ps(out + 6, _mm256_castps256_ps128(t));
    _mm_storeu_ps(out + kFloats, _mm256_extractf128_ps(p, 1));
    if (Channels >= 1)
        _mm_storeu_ps(out + kFloats + 3, _mm256_extractf128_ps(n, 1));
    if (Channels == 2)
        _mm_storeu_ps(out + kFloats + 6, _mm256_extractf128_ps(t, 1));
}

// Skins pairs while a vertex follows them and returns how many vertices it skinned; the last one
// or two are left to the caller.
template <int Bones, int Channels>
ORVEX_SKIN_TARGET inline size_t SkinPairs(const Matrix4x4f* bones, const uint8_t* src, size_t count,
                                          const uint8_t* record, uint8_t* dst)
{
    constexpr int kFloats = Channels == 0 ? 3 : Channels == 1 ? 6 : 10;
    constexpr int kRecord = Bones == 1 ? 4 : Bones == 2 ? 16 : 32;
    if (count < 3)
        return 0;
    const float* in = reinterpret_cast<const float*>(src);
    float* out = reinterpret_cast<float*>(dst);
    // Two pairs a turn, both blended before either is transformed: the chain from index load to
    // store is long, and this keeps two of it in flight.
    size_t done = 0;
    for (; done + 5 <= count; done += 4)
    {
        const PairColumns m0 = BlendPair<Bones>(bones, record + done * kRecord);
        const PairColumns m1 = BlendPair<Bones>(bones, record + (done + 2) * kRecord);
        TransformPair<Channels>(m0, in + done * kFloats, out + done * kFloats);
        TransformPair<Channels>(m1, in + (done + 2) * kFloats, out + (done + 2) * kFloats);
    }
    if (done + 3 > count)
        return done;
    TransformPair<Channels>(BlendPair<Bones>(bones, record + done * kRecord), in + done * kFloats,
                            out + done * kFloats);
    return done + 2;
}
#endif

template <int Bones, int Channels>
ORVEX_SKIN_TARGET void SkinSSE(const Matrix4x4f* bones, const uint8_t* src, const uint8_t* end, const void* influences,
                               uint8_t* dst)
{
    constexpr int kStride = Channels == 0 ? 12 : Channels == 1 ? 24 : 40;
    constexpr int kRecord = Bones == 1 ? 4 : Bones == 2 ? 16 : 32;
    if (src >= end)
        return;
    const uint8_t* record = static_cast<const uint8_t*>(influences);
#if ORVEX_SKIN_AVX_BLEND
    const size_t paired = SkinPairs<Bones, Channels>(bones, src, size_t(end - src) / kStride, record, dst);
    src += paired * kStride;
    dst += paired * kStride;
    record += paired * kRecord;
#endif
    const uint8_t* last = end - kStride;
    for (; src < last; src += kStride, dst += kStride, record += kRecord)
        SkinVertexSSE<Bones, Channels, true>(bones, record, reinterpret_cast<const float*>(src),
                                             reinterpret_cast<float*>(dst));
    SkinVertexSSE<Bones, Channels, false>(bones, record, reinterpret_cast<const float*>(src),
                                          reinterpret_cast<float*>(dst));
}

const SkinVerticesFunc kTable[kSkinBoneVariantCount][kSkinChannelVariantCount] = {
    {&SkinSSE<1, 0>, &SkinSSE<1, 1>, &SkinSSE<1, 2>},
    {&SkinSSE<2, 0>, &SkinSSE<2, 1>, &SkinSSE<2, 2>},
    {&SkinSSE<4, 0>, &SkinSSE<4, 1>, &SkinSSE<4, 2>},
};
