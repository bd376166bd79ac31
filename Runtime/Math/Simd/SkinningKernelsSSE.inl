// The packed SSE kernels, included twice by SkinningKernels.cpp: once for SSE2 and once under the
// AVX and FMA target, with ORVEX_SKIN_MADD naming the multiply-add of that pass.
//
// The blended matrix stays in four column registers; a vertex is then three or four multiply-adds
// per channel. Positions and vectors are read by broadcasting floats, so no read strays past the
// vertex.

template <int Bones>
inline void BlendColumns(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4]);

template <>
inline void BlendColumns<1>(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4])
{
    int32_t index;
    std::memcpy(&index, record, 4);
    const float* m = bones[index].m_Data;
    c[0] = _mm_loadu_ps(m);
    c[1] = _mm_loadu_ps(m + 4);
    c[2] = _mm_loadu_ps(m + 8);
    c[3] = _mm_loadu_ps(m + 12);
}

#if ORVEX_SKIN_AVX_BLEND
// Two columns to a 256-bit register halves the blend's loads and multiply-adds.
inline void SplitColumns(__m256 c01, __m256 c23, __m128 c[4])
{
    c[0] = _mm256_castps256_ps128(c01);
    c[1] = _mm256_extractf128_ps(c01, 1);
    c[2] = _mm256_castps256_ps128(c23);
    c[3] = _mm256_extractf128_ps(c23, 1);
}

template <>
inline void BlendColumns<2>(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4])
{
    const float* w = reinterpret_cast<const float*>(record);
    const int32_t* index = reinterpret_cast<const int32_t*>(record + 8);
    const float* m0 = bones[index[0]].m_Data;
    const float* m1 = bones[index[1]].m_Data;
    const __m256 w0 = _mm256_broadcast_ss(w);
    const __m256 w1 = _mm256_broadcast_ss(w + 1);
    const __m256 c01 = _mm256_fmadd_ps(_mm256_loadu_ps(m1), w1, _mm256_mul_ps(_mm256_loadu_ps(m0), w0));
    const __m256 c23 = _mm256_fmadd_ps(_mm256_loadu_ps(m1 + 8), w1, _mm256_mul_ps(_mm256_loadu_ps(m0 + 8), w0));
    SplitColumns(c01, c23, c);
}

template <>
inline void BlendColumns<4>(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4])
{
    const float* w = reinterpret_cast<const float*>(record);
    const int32_t* index = reinterpret_cast<const int32_t*>(record + 16);
    const float* m[4] = {bones[index[0]].m_Data, bones[index[1]].m_Data, bones[index[2]].m_Data,
                         bones[index[3]].m_Data};
    __m256 c01 = _mm256_mul_ps(_mm256_loadu_ps(m[0]), _mm256_broadcast_ss(w));
    __m256 c23 = _mm256_mul_ps(_mm256_loadu_ps(m[0] + 8), _mm256_broadcast_ss(w));
    for (int k = 1; k < 4; ++k)
    {
        const __m256 wk = _mm256_broadcast_ss(w + k);
        c01 = _mm256_fmadd_ps(_mm256_loadu_ps(m[k]), wk, c01);
        c23 = _mm256_fmadd_ps(_mm256_loadu_ps(m[k] + 8), wk, c23);
    }
    SplitColumns(c01, c23, c);
}
#else
template <>
inline void BlendColumns<2>(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4])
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
inline void BlendColumns<4>(const Matrix4x4f* bones, const uint8_t* record, __m128 c[4])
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

inline void StoreXYZ(float* out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}

inline __m128 RotateSSE(const __m128 c[4], const float* in)
{
    __m128 r = _mm_mul_ps(c[0], _mm_load1_ps(in));
    r = ORVEX_SKIN_MADD(c[1], _mm_load1_ps(in + 1), r);
    return ORVEX_SKIN_MADD(c[2], _mm_load1_ps(in + 2), r);
}

/// x, y, z of the first, w of the second.
inline __m128 WithW(__m128 xyz, __m128 w)
{
#if ORVEX_SKIN_AVX_BLEND
    return _mm_blend_ps(xyz, w, 8);
#else
    const __m128 hi = _mm_unpackhi_ps(xyz, w);
    return _mm_shuffle_ps(xyz, hi, _MM_SHUFFLE(3, 0, 1, 0));
#endif
}

// One vertex. Wide stores write 16 bytes per channel: the 4 bytes past a channel belong to the
// next channel or the next vertex, which are written after it; every input is read first, so
// the kernels may also skin in place. The last vertex takes exact stores.
template <int Bones, int Channels, bool Wide>
inline void SkinVertexSSE(const Matrix4x4f* bones, const uint8_t* record, const float* in, float* out)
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

template <int Bones, int Channels>
void SkinSSE(const Matrix4x4f* bones, const uint8_t* src, const uint8_t* end, const void* influences, uint8_t* dst)
{
    constexpr int kStride = Channels == 0 ? 12 : Channels == 1 ? 24 : 40;
    constexpr int kRecord = Bones == 1 ? 4 : Bones == 2 ? 16 : 32;
    if (src >= end)
        return;
    const uint8_t* record = static_cast<const uint8_t*>(influences);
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
