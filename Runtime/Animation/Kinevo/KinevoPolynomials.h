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

/// 1/x from the hardware estimate and two Newton steps.
inline float Reciprocal(float x)
{
    return _mm_cvtss_f32(math::Reciprocal(_mm_set1_ps(x)));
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
