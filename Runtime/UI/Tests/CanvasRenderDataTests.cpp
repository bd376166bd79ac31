// The element's canvas bounds: the box, rectangle A and the flat flag its local bounds and
// matrix give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/UI/CanvasRenderData.h"

namespace
{
struct PlainBounds
{
    // The expected values of one case, worked out without calling UpdateCanvasBounds.
    MinMaxAABB box;
    float rectA[4];
    bool flat;
};

/// The box of the eight transformed corners worked out row by row, as the element did before
/// it took a column to a vector: the element must give the same bits.
PlainBounds Plain(const MinMaxAABB& local, const Matrix4x4f& m)
{
    PlainBounds out;
    // Bounds that are not valid skip the sums and leave the box as MinMaxAABB's constructor made
    // it; the rectangle and the flag below are still derived from that box.
    if (local.IsValid())
    {
        const Vector3f center = m.MultiplyPoint3(local.GetCenter());
        const Vector3f extent = local.GetExtent();
        Vector3f reach;
        // Each row adds its x, y and z products in that order. Float addition rounds at each step,
        // so another order could change the last bits and fail the test. Absolute values let a
        // turned or mirrored axis still widen the box: in the quarter-turn case half extents of
        // 0.5 scaled by 100 reach about 50 on x and y, so the box round (10, 20) spans about -40
        // to 60 and -30 to 70.
        for (int r = 0; r < 3; ++r)
            reach[r] = std::fabs(m.Get(r, 0)) * extent.x + std::fabs(m.Get(r, 1)) * extent.y +
                       std::fabs(m.Get(r, 2)) * extent.z;
        out.box = MinMaxAABB(center - reach, center + reach);
    }
    // The maxima are stored negated, so on all four values smaller means further out. The unit
    // quad gives 0, 0, -1, -1.
    out.rectA[0] = out.box.m_Min.x;
    out.rectA[1] = out.box.m_Min.y;
    out.rectA[2] = -out.box.m_Max.x;
    out.rectA[3] = -out.box.m_Max.y;
    // Both depth limits have to lie within 0.001 of zero, the limit itself included; a box from -1
    // to 1 in z is centred on the plane but not flat.
    out.flat = std::fabs(out.box.m_Min.z) <= 0.001f && std::fabs(out.box.m_Max.z) <= 0.001f;
    return out;
}

// Names the parts that differ, or returns an empty string when they agree. memcmp compares bits,
// so identical NaNs count as equal, which == would not allow, and 0 and -0 count as different.
std::string Differences(const CanvasRenderElement& e, const PlainBounds& want)
{
    std::string out;
    const auto check = [&](const char* what, const float* got, const float* expected, int count)
    {
        if (std::memcmp(got, expected, sizeof(float) * size_t(count)) != 0)
            out += std::string(" ") + what;
    };
    check("min", &e.canvasBounds.m_Min.x, &want.box.m_Min.x, 3);
    check("max", &e.canvasBounds.m_Max.x, &want.box.m_Max.x, 3);
    check("rectA", e.rectA, want.rectA, 4);
    if ((e.flat != 0) != want.flat)
        out += " flat";
    return out;
}

Matrix4x4f TRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix4x4f m;
    m.SetTRS(position, rotation, scale);
    return m;
}
} // namespace

TEST(CanvasRenderElementTest, CanvasBoundsAreTheCornerBoxOfTheRowByRowSumsToTheBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        MinMaxAABB local;
        Matrix4x4f matrix;
    };
    std::vector<Case> cases = {
        {"unit quad, identity", MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0)), Matrix4x4f()},
        {"quarter turn, scaled and moved", MinMaxAABB(Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0)),
         TRS(Vector3f(10, 20, 0), Quaternionf(0, 0, 0.70710678f, 0.70710678f), Vector3f(100, 100, 1))},
        {"mirrored and tilted out of the plane", MinMaxAABB(Vector3f(1, 2, 0), Vector3f(3, 7, 0)),
         TRS(Vector3f(-4, 5, 0), Quaternionf(0.38268343f, 0, 0, 0.92387953f), Vector3f(-2, 3, 1))},
        {"just flat", MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0)),
         TRS(Vector3f(0, 0, 0.001f), Quaternionf::Identity(), Vector3f(1, 1, 1))},
        {"just not flat", MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0)),
         TRS(Vector3f(0, 0, 0.0011f), Quaternionf::Identity(), Vector3f(1, 1, 1))},
        {"box with depth", MinMaxAABB(Vector3f(0, 0, -1), Vector3f(1, 1, 1)), Matrix4x4f()},
        {"empty bounds", MinMaxAABB(), TRS(Vector3f(3, 4, 5), Quaternionf::Identity(), Vector3f(2, 2, 2))},
        {"inverted on y", MinMaxAABB(Vector3f(0, 2, 0), Vector3f(1, 1, 0)), Matrix4x4f()},
        {"not a number in the bounds", MinMaxAABB(Vector3f(0, nan, 0), Vector3f(1, 1, 0)), Matrix4x4f()},
    };
    // Magnitudes far apart, so that adding the products in another order rounds differently.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> exponent(-4.0f, 4.0f), sign(-1.0f, 1.0f);
    const auto value = [&] { return std::copysign(std::pow(10.0f, exponent(random)), sign(random)); };
    for (int k = 0; k < 500; ++k)
    {
        Case c{"random", MinMaxAABB(), Matrix4x4f()};
        for (float& m : c.matrix.m_Data)
            m = value();
        // Two random corners are sorted axis by axis, so the minimum never lies above the maximum.
        const Vector3f a(value(), value(), value()), b(value(), value(), value());
        c.local = MinMaxAABB(Vector3f(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)),
                             Vector3f(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)));
        cases.push_back(c);
    }

    for (const Case& c : cases)
    {
        const PlainBounds want = Plain(c.local, c.matrix);
        CanvasRenderElement own;
        own.localBounds = c.local;
        own.matrix = c.matrix;
        own.UpdateCanvasBounds();
        EXPECT_EQ(Differences(own, want), "") << c.name << ": from the element's own local bounds";
        // From bounds held elsewhere, as the sync passes them; a copy on the stack, so a read
        // past its end shows.
        const MinMaxAABB held = c.local;
        // Its own localBounds keep their default, so a result taken from them instead of the
        // argument would show in the cases with valid bounds.
        CanvasRenderElement passed;
        passed.matrix = c.matrix;
        passed.UpdateCanvasBounds(held);
        EXPECT_EQ(Differences(passed, want), "") << c.name << ": from bounds passed in";
    }
}
