/*
 * Wraps the SIMD quaternion product for plain float4 values and compares rotations and vectors
 * within a tolerance, reporting mismatches as non-fatal failures.
 */
#pragma once
// Quaternion helpers and comparisons of the humanoid tests.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Kinevo/KinevoMath.h"
#include "Runtime/Animation/Tests/HumanBodyFixture.h"

inline kinevo::float4 QuatMul(const kinevo::float4& a, const kinevo::float4& b)
{
    kinevo::float4 out;
    kinevo::math::Store(out, kinevo::math::QuatMul(kinevo::math::Load(a), kinevo::math::Load(b)));
    return out;
}

// This equals the inverse only for a quaternion of unit length.
inline kinevo::float4 Conj(const kinevo::float4& q)
{
    return kinevo::float4{-q.x, -q.y, -q.z, q.w};
}

/// The same rotation (q and −q alike) within eps.
inline void ExpectSameRotation(const kinevo::float4& a, const kinevo::float4& b, float eps = 1e-5f)
{
    // For unit quaternions this is the cosine of half the angle between them. Rotations 0.01
    // radians apart give 0.9999875, which just fails the default tolerance.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, eps) << "(" << a.x << " " << a.y << " " << a.z << " " << a.w << ") vs ("
                                           << b.x << " " << b.y << " " << b.z << " " << b.w << ")";
}

inline void ExpectNear3(const kinevo::float4& a, const kinevo::float4& b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

inline void ExpectNear4(const kinevo::float4& a, const kinevo::float4& b, float eps)
{
    ExpectNear3(a, b, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}
