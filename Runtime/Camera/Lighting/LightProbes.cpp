#include "Runtime/Camera/Lighting/LightProbes.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Camera/Lighting/RendererProbeData.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(LightProbes, NamedObject)
ORVEX_INSTANTIATE_TRANSFER(LightProbes)

namespace
{
/// The ray parameter that puts the position on the pushed hull face: the real root of
/// t³ + a·t² + b·t + c (in double) for fourth index −1, else of a·t² + b·t + c.
float SolveOuterCellRay(const Tetrahedron& cell, const Vector3f& p)
{
    float coefficient[3];
    for (int r = 0; r < 3; r++)
        coefficient[r] = cell.matrix.Get(r, 0) * p.x + cell.matrix.Get(r, 1) * p.y +
                         cell.matrix.Get(r, 2) * p.z + cell.matrix.Get(r, 3);
    const float a = coefficient[0], b = coefficient[1], c = coefficient[2];
    if (cell.indices[3] == -1)
    {
        const double a3 = double(a) / 3.0;
        const double P = double(b) / 3.0 - a3 * a3;
        const double Q = a3 * a3 * a3 - a3 * double(b) / 2.0 + double(c) / 2.0;
        const double D = P * P * P + Q * Q;
        if (D >= 0.0)
        {
            const double u = std::sqrt(D) - Q;
            const double r = u > 0.0 ? std::pow(u, 1.0 / 3.0) : -std::pow(-u, 1.0 / 3.0);
            return float(r - a3 - P / r);
        }
        const double m = std::sqrt(-P * P * P);
        const double r = std::pow(m, 1.0 / 3.0);
        const double phi = std::acos(-Q / m);
        return float((r - P / r) * std::cos(phi / 3.0) - a3);
    }
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return 0.0f;
    return (std::sqrt(disc) - b) * (0.5f / a);
}

/// NaN counts as negative.
inline bool AllNonNegative(const float w[4])
{
    return w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f;
}

/// The weights of p in an inner cell (matrix columns 0–2 applied to p − P3); true when the
/// cell holds p.
inline bool InnerCellWeights(const Tetrahedron& cell, const Vector3f* positions, const Vector3f& p, float w[4])
{
    const Vector3f d = p - positions[cell.indices[3]];
#if defined(__SSE2__)
    // Column c sits at 3·c, so three loads give w0–w2 at once (the fourth lane is not used).
    const float* m = cell.matrix.m_Data;
    __m128 v = _mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(d.x));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(m + 3), _mm_set1_ps(d.y)));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(m + 6), _mm_set1_ps(d.z)));
    // w3 = 1 − w0 − w1 − w2 in that order, kept in lane 0 of a vector: going through a scalar
    // and back cost a round trip through an integer register on the way to the sum.
    const __m128 w2v = _mm_movehl_ps(v, v);
    __m128 w3v = _mm_sub_ss(_mm_set_ss(1.0f), v);
    w3v = _mm_sub_ss(w3v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    w3v = _mm_sub_ss(w3v, w2v);
    // All four in one vector: one store and one test (an ordered compare, so NaN fails).
    const __m128 all = _mm_movelh_ps(v, _mm_unpacklo_ps(w2v, w3v));
    _mm_storeu_ps(w, all);
    return _mm_movemask_ps(_mm_cmpge_ps(all, _mm_setzero_ps())) == 0xF;
#else
    const Matrix3x4f& m = cell.matrix;
    const float w0 = m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    const float w1 = m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    const float w2 = m.Get(2, 0) * d.x + m.Get(2, 1) * d.y + m.Get(2, 2) * d.z;
    // Locals first: the caller's array may alias the positions, which would force reloads.
    const float w3 = 1.0f - w0 - w1 - w2;
    w[0] = w0;
    w[1] = w1;
    w[2] = w2;
    w[3] = w3;
    return w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f && w3 >= 0.0f;
#endif
}

/// Zero lighting for a corner that is not there.
alignas(16) constexpr float kNoLight[SphericalHarmonicsL2::kFloatCount] = {};

/// The four corners of a sum: each corner's coefficients and weight. Passed by value, so
/// that the pointers stay in registers instead of going through the stack on the way to the
/// loads they feed.
struct CornerInputs
{
    const float* in0;
    const float* in1;
    const float* in2;
    const float* in3;
    float w0, w1, w2, w3;
};

/// out = in0·w0 + in1·w1 + in2·w2 + in3·w3 over the 27 coefficients (added to out when
/// kAdd), summed in that order.
template <bool kAdd> inline void WeightedSum4(const CornerInputs c, float* out)
{
#if defined(__SSE2__)
    // Six full vectors cover 0–23; the seventh, at 23, covers the last three and recomputes
    // 23 with the same operations, so the overlap writes the same value twice.
    constexpr int kOffsets[7] = {0, 4, 8, 12, 16, 20, 23};
    const __m128 w0 = _mm_set1_ps(c.w0), w1 = _mm_set1_ps(c.w1), w2 = _mm_set1_ps(c.w2), w3 = _mm_set1_ps(c.w3);
    __m128 sum[7];
    for (int v = 0; v < 7; v++)
    {
        const int o = kOffsets[v];
        __m128 s = _mm_mul_ps(_mm_loadu_ps(c.in0 + o), w0);
        s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(c.in1 + o), w1));
        s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(c.in2 + o), w2));
        sum[v] = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(c.in3 + o), w3));
    }
    if (kAdd)
    {
        // Every load before any store, so the overlapping lane adds to the old value once.
        __m128 old[7];
        for (int v = 0; v < 7; v++)
            old[v] = _mm_loadu_ps(out + kOffsets[v]);
        for (int v = 0; v < 7; v++)
            sum[v] = _mm_add_ps(old[v], sum[v]);
    }
    for (int v = 0; v < 7; v++)
        _mm_storeu_ps(out + kOffsets[v], sum[v]);
#else
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        const float s = c.in0[i] * c.w0 + c.in1[i] * c.w1 + c.in2[i] * c.w2 + c.in3[i] * c.w3;
        out[i] = kAdd ? out[i] + s : s;
    }
#endif
}

/// The scaled realtime lighting of the cell's corners, each at its weight. Out of line: the
/// baked-only lookup then needs no stack frame.
[[gnu::noinline]] void AddRealtimeCellLighting(const dynamic_array<RealtimeProbeRecord>& records,
                                               const Tetrahedron& cell, int corners, const float weights[4],
                                               SphericalHarmonicsL2& result, float realtimeScale)
{
    for (int k = 0; k < corners; k++)
    {
        const uint32_t probe = uint32_t(cell.indices[k]);
        if (probe < records.size())
            result.AddL1Weighted(records[probe].l1, realtimeScale * weights[k]);
    }
}

/// The corner of the smallest weight; on ties the later corner.
int SmallestWeightCorner(const float w[4])
{
    if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
        return 0;
    if (w[1] < w[2] && w[1] < w[3])
        return 1;
    if (w[2] < w[3])
        return 2;
    return 3;
}
} // namespace

void CalculateOuterCellWeights(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                               const dynamic_array<Vector3f>& hullRays, const Vector3f& position,
                               const Tetrahedron& cell, float weights[4], float& rayParameter)
{
    const Vector3f e1 = p1 - p0, e2 = p2 - p0;
    const float side = Dot(position - p0, Cross(e2, e1));
    rayParameter = side;
    if (side < 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    const float t = SolveOuterCellRay(cell, position);
    rayParameter = t;
    const Vector3f v0 = p0 + t * hullRays[size_t(cell.indices[0])];
    const Vector3f v1 = p1 + t * hullRays[size_t(cell.indices[1])];
    const Vector3f v2 = p2 + t * hullRays[size_t(cell.indices[2])];
    const Vector3f b = CalculateTriangleBarycentrics(v0, v1, v2, position);
    weights[0] = b.x;
    weights[1] = b.y;
    weights[2] = b.z;
    weights[3] = 0.0f;
}

void LightProbeData::FindTetrahedron(const Vector3f& p, int32_t& hint, float w[4], float& rayParameter,
                                     int32_t& steps) const
{
    const int n = GetCellCount();
    if (hint < 0 || hint >= n)
        hint = 0;
    steps = 0;
    if (n < 1)
        return;
    const Tetrahedron* cells = m_Tetrahedralization.m_Tetrahedra.data();
    const Vector3f* positions = m_Positions.data();
    int32_t previous = -1, beforePrevious = -1;
    for (;;)
    {
        const int32_t c = hint;
        const Tetrahedron& cell = cells[c];
        if (!cell.IsOuterCell())
        {
            if (InnerCellWeights(cell, positions, p, w))
                return;
        }
        else
        {
            CalculateOuterCellWeights(positions[cell.indices[0]], positions[cell.indices[1]],
                                      positions[cell.indices[2]], m_Tetrahedralization.m_HullRays, p, cell, w,
                                      rayParameter);
            if (AllNonNegative(w))
                return;
        }
        if (c == beforePrevious)
            return;
        beforePrevious = previous;
        previous = c;
        hint = cell.neighbors[SmallestWeightCorner(w)];
        if (++steps >= n)
            return;
    }
}

bool LightProbeData::IsWellFormed() const
{
    const int64_t probes = int64_t(m_Positions.size());
    const int64_t cells = int64_t(m_Tetrahedralization.m_Tetrahedra.size());
    const int64_t rays = int64_t(m_Tetrahedralization.m_HullRays.size());
    for (const Tetrahedron& cell : m_Tetrahedralization.m_Tetrahedra)
    {
        const int corners = cell.IsOuterCell() ? 3 : 4;
        for (int k = 0; k < corners; k++)
            if (cell.indices[k] < 0 || cell.indices[k] >= probes || (corners == 3 && cell.indices[k] >= rays))
                return false;
        for (int k = 0; k < 4; k++)
            if (cell.neighbors[k] < 0 || cell.neighbors[k] >= cells)
                return false;
    }
    return true;
}

void LightProbes::ValidateCells()
{
    m_Valid = m_Data.IsWellFormed();
    if (!m_Valid)
        ErrorStringObject(
            FormatString(
                "The light probes '%s' have cells that name missing probes, cells or hull rays; they give no "
                "light.",
                GetName())
                .c_str(),
            this);
}

template <bool kAdd>
inline void LightProbes::SumCellCoefficients(const Tetrahedron& cell, const float weights[4],
                                             SphericalHarmonicsL2& result, float realtimeScale) const
{
    const int corners = cell.IsOuterCell() ? 3 : 4;
    const uint32_t bakedCount = uint32_t(m_BakedCoefficients.size());
    // The lookup runs once per renderer per frame and this sum is most of its cost, so the
    // four corners go through one pass: a corner that is not there (the fourth of an outer
    // cell, or a probe past the baked array) reads no light at weight 0.
    CornerInputs c;
    if (__builtin_expect(corners == 4 && bakedCount >= m_Data.GetProbeCount(), 1))
    {
        // Valid cells name only probes below the probe count, so all four have baked lighting.
        const SphericalHarmonicsL2* baked = m_BakedCoefficients.data();
        c = {baked[size_t(cell.indices[0])].sh, baked[size_t(cell.indices[1])].sh, baked[size_t(cell.indices[2])].sh,
             baked[size_t(cell.indices[3])].sh, weights[0], weights[1], weights[2], weights[3]};
    }
    else
    {
        const float* in[4];
        float w[4];
        for (int k = 0; k < 4; k++)
        {
            const uint32_t probe = uint32_t(cell.indices[k]);
            const bool present = k < corners && probe < bakedCount;
            in[k] = present ? m_BakedCoefficients[probe].sh : kNoLight;
            w[k] = present ? weights[k] : 0.0f;
        }
        c = {in[0], in[1], in[2], in[3], w[0], w[1], w[2], w[3]};
    }
    WeightedSum4<kAdd>(c, result.sh);
    if (m_RealtimeProbes)
        AddRealtimeCellLighting(*m_RealtimeProbes, cell, corners, weights, result, realtimeScale);
}

void LightProbes::GetInterpolatedLightProbe(const Vector3f& position, int32_t& hint, float weights[4],
                                            float& rayParameter, SphericalHarmonicsL2& result,
                                            float realtimeScale) const
{
    const int cellCount = m_Data.GetCellCount();
    if (!m_Valid || cellCount == 0 || m_Data.m_Positions.empty())
        return LookUpByWalk(position, hint, weights, rayParameter, result, realtimeScale);
    // Renderers keep their hint, so most lookups end in the hinted inner cell at its first
    // evaluation; only the others take the walk (which evaluates that cell again).
    const int32_t start = hint < 0 || hint >= cellCount ? 0 : hint;
    const Tetrahedron& cell = m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(start)];
    float w[4]; // local, so the sum takes the weights from registers
    if (cell.IsOuterCell() || !InnerCellWeights(cell, m_Data.m_Positions.data(), position, w))
        return LookUpByWalk(position, hint, weights, rayParameter, result, realtimeScale);
    SumCellCoefficients<false>(cell, w, result, realtimeScale);
    for (int k = 0; k < 4; k++)
        weights[k] = w[k];
    hint = start;
}

void LightProbes::LookUpByWalk(const Vector3f& position, int32_t& hint, float weights[4], float& rayParameter,
                               SphericalHarmonicsL2& result, float realtimeScale) const
{
    if (!m_Valid || m_Data.m_Tetrahedralization.m_Tetrahedra.empty() || m_Data.m_Positions.empty())
    {
        result.SetZero();
        hint = -1;
        weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
        return;
    }
    int32_t steps;
    m_Data.FindTetrahedron(position, hint, weights, rayParameter, steps);
    if (hint >= 0 && hint < m_Data.GetCellCount())
        SumCellCoefficients<false>(m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(hint)], weights, result,
                                   realtimeScale);
    else
        result.SetZero();
}

void LightProbes::AccumulateCellCoefficients(int cellIndex, const float weights[4],
                                             SphericalHarmonicsL2& result, float realtimeScale) const
{
    SumCellCoefficients<true>(m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(cellIndex)], weights, result,
                              realtimeScale);
}

bool LightProbes::GetProbeCoefficients(uint32_t probe, SphericalHarmonicsL2& result,
                                       float realtimeScale) const
{
    if (probe < m_BakedCoefficients.size())
        result = m_BakedCoefficients[probe];
    else
        result.SetZero();
    if (m_RealtimeProbes && probe < m_RealtimeProbes->size())
        result.AddL1Weighted((*m_RealtimeProbes)[probe].l1, realtimeScale);
    return true;
}

void LightProbes::RebuildCache()
{
    m_ProbeSetLookup.clear();
    m_ProbeSetLookup.reserve(m_Data.m_ProbeSets.size());
    for (const ProbeSetIndex& set : m_Data.m_ProbeSets)
        m_ProbeSetLookup.push_back(std::make_pair(set.m_Hash, set));
    std::sort(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(),
              [](const auto& a, const auto& b) { return HashLess(a.first, b.first); });
}

int32_t LightProbes::FindProbeSet(const ProbeSetLookup& lookup, const Hash128& hash)
{
    const auto it =
        std::lower_bound(lookup.begin(), lookup.end(), hash,
                         [](const auto& entry, const Hash128& key) { return HashLess(entry.first, key); });
    return it != lookup.end() && it->first == hash ? it->second.m_Offset : -1;
}

void LightProbes::SetCachedLightProbes(const dynamic_array<RealtimeProbeRecord>* records)
{
    if (!records)
        m_RealtimeProbes = nullptr;
    else if (uint32_t(records->size()) == m_Data.GetProbeCount())
        m_RealtimeProbes = records;
}
