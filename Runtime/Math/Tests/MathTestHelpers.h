/*
 * Random supplies repeatable inputs and the comparison functions judge results, either within a
 * tolerance or bit for bit. The comparisons return a gtest AssertionResult with both values in the
 * message, except BitEqual, which gives a plain bool. A generator's numbers depend on the order of
 * its calls, since each draw changes its state.
 */
#pragma once
// Shared comparisons and a small deterministic generator for the math tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace MathTest
{
inline ::testing::AssertionResult Near(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
{
    // Written as a negated <= so that a NaN difference fails instead of passing.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= eps))
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                                 << ", " << b.y << ", " << b.z << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const Matrix4x4f& a, const Matrix4x4f& b, float eps = 1e-5f)
{
    if (MatricesNearlyEqual(a, b, eps))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    for (int i = 0; i < 16; ++i)
        r << "[" << i << "] " << a[i] << " vs " << b[i] << "\n";
    return r;
}

/// Same rotation (q and -q are the same rotation).
inline ::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float eps = 1e-5f)
{
    // Expects unit quaternions; an eps of 1e-5 then admits rotations about 0.009 radians apart.
    if (std::fabs(std::fabs(Dot(a, b)) - 1.0f) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline bool BitEqual(const void* a, const void* b, size_t bytes)
{
    // Stricter than ==: +0 and -0 differ, while identical NaNs match.
    return std::memcmp(a, b, bytes) == 0;
}

/// xorshift floats in [lo, hi).
class Random
{
public:
    // Xorshift can't leave zero, so a zero seed is replaced by 1.
    explicit Random(uint32_t seed) : m_State(seed ? seed : 1) {}
    float Range(float lo, float hi)
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        // Keeps the top 24 bits, which a float holds exactly, so the fraction stays below 1.
        return lo + (hi - lo) * (float(m_State >> 8) / float(1u << 24));
    }
    Matrix4x4f Matrix()
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m[i] = Range(-2.0f, 2.0f);
        return m;
    }

private:
    uint32_t m_State;
};
} // namespace MathTest
