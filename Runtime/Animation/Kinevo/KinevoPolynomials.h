#pragma once
// The fixed approximations of the Kinevo core. Motion, muscle and IK results match only with
// these exact kernels, so every part of the core takes them from here.
#include <cmath>
#include <emmintrin.h>

#include "Runtime/Animation/Kinevo/KinevoMath.h"

namespace kinevo
{
namespace poly
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kInverseTwoPi = 0.15915494f;
/// Half angles are kept this far inside ±π/2, where the tangent still exists.
constexpr float kHalfAngleLimit = 1.5707954f;
/// Stands in for a quaternion w of exactly 0 before dividing by it.
constexpr float kZeroW = 0.000001f;

/// The integer nearest to x, ties to even.
inline float Nearest(float x)
{
    return std::nearbyint(x);
}

/// r·(6.2831855 − 41.283184·r² + 76.03546·r⁴): sin(2πr) on [−0.25, 0.25].
inline float SinTurns(float r)
{
    const float r2 = r * r;
    return r * (6.2831855f - 41.283184f * r2 + 76.03546f * r2 * r2);
}

/// P(0.25 − |x − n(x)|): the cosine of 2πx.
inline float CosTurnsOf(float x)
{
    return SinTurns(0.25f - std::fabs(x - Nearest(x)));
}

inline float Sin(float a)
{
    return CosTurnsOf(a * kInverseTwoPi - 0.25f);
}

inline float Cos(float a)
{
    return CosTurnsOf(a * kInverseTwoPi);
}

/// √x as x times its refined reciprocal square root; 0 for 0.
inline float Sqrt(float x)
{
    return x == 0.0f ? 0.0f : x * _mm_cvtss_f32(math::ReciprocalSqrt(_mm_set1_ps(x)));
}

/// 1/x from the hardware estimate and two Newton steps; at exactly 0 the bare estimate (the
/// steps would turn its infinity into a NaN).
inline float Reciprocal(float x)
{
    const __m128 v = _mm_set1_ps(x);
    return x == 0.0f ? _mm_cvtss_f32(_mm_rcp_ss(v)) : _mm_cvtss_f32(math::Reciprocal(v));
}

/// 1/√x the same way.
inline float ReciprocalSqrt(float x)
{
    const __m128 v = _mm_set1_ps(x);
    return x == 0.0f ? _mm_cvtss_f32(_mm_rsqrt_ss(v)) : _mm_cvtss_f32(math::ReciprocalSqrt(v));
}

/// The nearest integer as y + c − c, c = 2²³ with y's sign (exact below 2²³ in magnitude).
inline float NearestInteger(float y)
{
    const float c = std::copysign(8388608.0f, y);
    return (y + c) - c;
}

/// 1.5707964 − copysign(1.57046 + √(1 − |x|)·(−1.57046 + 0.202755·|x| − 0.0472596·x²), x), on x
/// clamped to [−1, 1].
inline float Acos(float x)
{
    x = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
    const float a = std::fabs(x);
    const float root = Sqrt(1.0f - a);
    return 1.5707964f - std::copysign(1.57046f + root * (-1.57046f + 0.202755f * a - 0.0472596f * x * x), x);
}

/// 2^x ≈ 2^i·(1 + 0.6822701·f + 0.31772992·f²), i = ⌊x⌋, f = x − i, x clamped below at −127.
inline float Exp2(float x)
{
    x = x < -127.0f ? -127.0f : x;
    const float i = std::floor(x);
    const float f = x - i;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(i));
}

/// log₂ x ≈ e + 1.4379071·m + m²·(0.19438113·m − 0.6322882), e the exponent, m the mantissa − 1.
inline float Log2(float x)
{
    int exponent = 0;
    const float mantissa = std::frexp(x, &exponent) * 2.0f; // in [1, 2)
    const float m = mantissa - 1.0f;
    return float(exponent - 1) + 1.4379071f * m + m * m * (0.19438113f * m - 0.6322882f);
}

/// atan t ≈ t·(0.9705627 − 0.18951416·t²), for |t| ≤ 1.
inline float AtanUnit(float t)
{
    return t * (0.9705627f - 0.18951416f * t * t);
}

/// The two-argument arctangent through AtanUnit on the smaller-over-larger ratio; 0 at the origin.
inline float Atan2(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float larger = ax > ay ? ax : ay;
    if (larger == 0.0f)
        return 0.0f;
    const float smaller = ax > ay ? ay : ax;
    float r = AtanUnit(smaller * Reciprocal(larger));
    if (ay > ax)
        r = 1.5707964f - r;
    if (x < 0.0f)
        r = 3.1415927f - r;
    return y < 0.0f ? -r : r;
}

/// 1.57046 − √(1 − a)·(1.57046 − 0.202755·a + 0.0472596·a²), for a in [0, 1]; a rounded
/// just past 1 takes √0 rather than a NaN.
inline float Asin(float a)
{
    const float rest = 1.0f - a;
    return 1.57046f - Sqrt(rest > 0.0f ? rest : 0.0f) * (1.57046f - 0.202755f * a + 0.0472596f * a * a);
}
} // namespace poly
} // namespace kinevo
