#include "Runtime/Animation/Kinevo/MuscleSpace.h"

#include <cmath>

#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"

namespace kinevo
{
namespace
{
using namespace math;

constexpr float kPi = 3.1415927f;
constexpr float kHalfAngleMax = 1.5707952f; // tangents stay finite
constexpr float kPoleSineSquared = 0.999996f;

inline __m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}
inline __m128 SignBits(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000))));
}
inline __m128 Abs(__m128 v)
{
    return _mm_andnot_ps(_mm_castsi128_ps(_mm_set1_epi32(int(0x80000000))), v);
}

/// y + c − c with c = 2²³ carrying y's sign.
inline __m128 NearestInteger(__m128 y)
{
    const __m128 c = _mm_or_ps(SignBits(y), _mm_set1_ps(8388608.0f));
    return _mm_sub_ps(_mm_add_ps(y, c), c);
}

/// The cosine of 2π·y by the core's polynomial.
inline __m128 CosTurns(__m128 y)
{
    const __m128 u = _mm_sub_ps(_mm_set1_ps(0.25f), Abs(_mm_sub_ps(y, NearestInteger(y))));
    const __m128 u2 = _mm_mul_ps(u, u);
    const __m128 p = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(6.2831855f), _mm_mul_ps(_mm_set1_ps(41.283184f), u2)),
                                _mm_mul_ps(_mm_set1_ps(76.03546f), _mm_mul_ps(u2, u2)));
    return _mm_mul_ps(u, p);
}
inline __m128 Sin(__m128 a)
{
    return CosTurns(_mm_sub_ps(_mm_mul_ps(a, _mm_set1_ps(poly::kInverseTwoPi)), _mm_set1_ps(0.25f)));
}
inline __m128 Cos(__m128 a)
{
    return CosTurns(_mm_mul_ps(a, _mm_set1_ps(poly::kInverseTwoPi)));
}

/// Values to angles by the limits, or back: a side whose limit is 0 gives 0, a limit of the
/// wrong sign takes the input as it is. Nothing is clamped.
template <class Scale>
__m128 ThroughLimits(const Limit& limit, __m128 v, Scale scale)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 mn = Load(limit.m_Min), mx = Load(limit.m_Max);
    const __m128 below = Select(_mm_cmplt_ps(mn, zero), scale(v, _mm_sub_ps(zero, mn)),
                                Select(_mm_cmpgt_ps(mn, zero), v, zero));
    const __m128 above = Select(_mm_cmpgt_ps(mx, zero), scale(v, mx), Select(_mm_cmplt_ps(mx, zero), v, zero));
    return Select(_mm_cmplt_ps(v, zero), below, above);
}

__m128 ValuesToAngles(const Limit& limit, __m128 v)
{
    return ThroughLimits(limit, v, [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); });
}

/// The divisions only count where their limit is nonzero; elsewhere a select drops them.
__m128 AnglesToValues(const Limit& limit, __m128 a)
{
    return ThroughLimits(limit, a, [](__m128 x, __m128 y) { return _mm_div_ps(x, y); });
}

/// Into (−π, π]: sign(a)·((|a| + π) − trunc((|a| + π)/2π)·2π − π).
__m128 WrapAngles(__m128 a)
{
    const __m128 pi = _mm_set1_ps(kPi), twoPi = _mm_set1_ps(2.0f * kPi);
    const __m128 shifted = _mm_add_ps(Abs(a), pi);
    const __m128 turns = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_div_ps(shifted, twoPi)));
    const __m128 wrapped = _mm_sub_ps(_mm_sub_ps(shifted, _mm_mul_ps(turns, twoPi)), pi);
    // sign(a): 0 stays 0.
    const __m128 sign = Select(_mm_cmpeq_ps(a, _mm_setzero_ps()), _mm_setzero_ps(),
                               _mm_or_ps(SignBits(a), _mm_set1_ps(1.0f)));
    return _mm_mul_ps(sign, wrapped);
}

inline float Lane(__m128 v, int i)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}

/// qa = Rz(z)·Ry(y)·Rx(x): y from the arcsine of the matrix term, x and z from two-argument
/// arctangents; at the pole z is 0 and x takes the whole turn.
__m128 EulerAngles(__m128 q)
{
    alignas(16) float v[4];
    _mm_store_ps(v, q);
    const float x = v[0], y = v[1], z = v[2], w = v[3];
    const float sineY = 2.0f * (w * y - x * z);
    const float ay = 1.5707964f - poly::Acos(sineY);
    float ax, az;
    if (sineY * sineY >= kPoleSineSquared)
    {
        az = 0.0f;
        ax = poly::Atan2(-2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + z * z));
    }
    else
    {
        ax = poly::Atan2(2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y));
        az = poly::Atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (y * y + z * z));
    }
    return _mm_set_ps(0.0f, az, ay, ax);
}

/// Half-angle tangents (or, for the Euler type, the half angles) to the rotation in the axes frame.
__m128 AxesFrameRotation(uint32_t type, __m128 halfAngles, __m128 sgn)
{
    const __m128 one = _mm_set_ps(1, 0, 0, 0);
    if (type == 3)
    {
        // The inverse of the Euler decomposition: qz ⊗ qy ⊗ qx.
        const __m128 s = Sin(halfAngles), c = Cos(halfAngles);
        const __m128 qx = _mm_set_ps(Lane(c, 0), 0, 0, Lane(s, 0));
        const __m128 qy = _mm_set_ps(Lane(c, 1), 0, Lane(s, 1), 0);
        const __m128 qz = _mm_set_ps(Lane(c, 2), Lane(s, 2), 0, 0);
        return Normalize(QuatMul(QuatMul(qz, qy), qx));
    }
    __m128 t = _mm_mul_ps(Sin(halfAngles), Reciprocal(Cos(halfAngles)));
    t = _mm_xor_ps(t, SignBits(sgn));
    const __m128 xyz = MaskXYZ(t);
    if (type == 1 || type == 2)
    {
        // (0, ty, tz, 1)·(tx, 0, 0, 1) or the other order: tx, ty ± tz·tx, tz ∓ ty·tx.
        const __m128 tx = Swizzle<0, 0, 0, 0>(t);
        const __m128 crossed = _mm_mul_ps(Swizzle<3, 2, 1, 3>(xyz), tx); // (0, tz·tx, ty·tx, 0)
        const __m128 sign = type == 1 ? _mm_set_ps(0, -1, 1, 0) : _mm_set_ps(0, 1, -1, 0);
        return Normalize(_mm_add_ps(_mm_add_ps(xyz, _mm_mul_ps(crossed, sign)), one));
    }
    return Normalize(_mm_add_ps(xyz, one));
}

/// v = q.xyz / q.w, 1e-6 standing in for a w of exactly 0; the fourth lane 0.
__m128 VectorOverW(__m128 q)
{
    float w = Lane(q, 3);
    if (w == 0.0f)
        w = poly::kZeroW;
    const __m128 v = _mm_div_ps(q, _mm_set1_ps(w));
    return MaskXYZ(v);
}

} // namespace

const Axes* GetNodeAxes(const Skeleton& skeleton, int32_t node)
{
    if (node < 0 || uint32_t(node) >= skeleton.m_Count)
        return nullptr;
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    return id >= 0 && uint32_t(id) < skeleton.m_AxesCount ? &skeleton.m_AxesArray[id] : nullptr;
}

float4 AxesValuesToQuaternion(const Axes& axes, const float4& values)
{
    const __m128 angles = WrapAngles(ValuesToAngles(axes.m_Limit, Load(values)));
    const __m128 limit = _mm_set1_ps(kHalfAngleMax);
    const __m128 half = _mm_max_ps(_mm_sub_ps(_mm_setzero_ps(), limit), _mm_min_ps(limit, _mm_mul_ps(angles, _mm_set1_ps(0.5f))));
    const __m128 h = AxesFrameRotation(axes.m_Type, half, Load(axes.m_Sgn));
    float4 out;
    Store(out, Normalize(QuatMul(QuatMul(Load(axes.m_PreQ), h), Conjugate(Load(axes.m_PostQ)))));
    return out;
}

float4 AxesQuaternionToValues(const Axes& axes, const float4& rotation)
{
    const __m128 qa = Normalize(QuatMul(QuatMul(Conjugate(Load(axes.m_PreQ)), Load(rotation)), Load(axes.m_PostQ)));
    __m128 angles;
    if (axes.m_Type == 3)
        angles = EulerAngles(qa);
    else
    {
        alignas(16) float v[4];
        _mm_store_ps(v, VectorOverW(qa));
        float t[3] = {v[0], v[1], v[2]};
        if (axes.m_Type == 1 || axes.m_Type == 2)
        {
            const float inverse = 1.0f / (1.0f + v[0] * v[0]);
            const float s = axes.m_Type == 1 ? 1.0f : -1.0f;
            t[1] = (v[1] - s * v[0] * v[2]) * inverse;
            t[2] = (v[2] + s * v[0] * v[1]) * inverse;
        }
        const float sgn[3] = {axes.m_Sgn.x, axes.m_Sgn.y, axes.m_Sgn.z};
        float a[3];
        for (int i = 0; i < 3; ++i)
            a[i] = 2.0f * std::atan(std::signbit(sgn[i]) ? -t[i] : t[i]);
        angles = _mm_set_ps(0.0f, a[2], a[1], a[0]);
    }
    float4 out;
    Store(out, AnglesToValues(axes.m_Limit, angles));
    out.w = 0.0f;
    return out;
}

void AxesValuesToRotation(const Skeleton& skeleton, SkeletonPose& pose, const float4& values, int32_t node)
{
    if (const Axes* axes = GetNodeAxes(skeleton, node))
        pose.m_X[node].q = AxesValuesToQuaternion(*axes, values);
    else
        Store(pose.m_X[node].q, Normalize(_mm_set_ps(1.0f, values.z, values.y, values.x)));
}

float4 AxesRotationToValues(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    if (const Axes* axes = GetNodeAxes(skeleton, node))
        return AxesQuaternionToValues(*axes, pose.m_X[node].q);
    float4 out;
    Store(out, VectorOverW(Normalize(Load(pose.m_X[node].q))));
    return out;
}
} // namespace kinevo
