// The small math the camera and lighting code take from here: colour-space conversion,
// the device's transform type of a matrix, the spot-light pyramid and the frustum matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

TEST(ColorSpaceConversion, EachBranchAtItsEdges)
{
    struct Case
    {
        float in, gammaToLinear, linearToGamma;
    };
    // Negative input stays on the straight segment going to linear but is clamped to 0 going to
    // gamma. 0.04045 still belongs to the straight segment in the first direction and already to
    // the power curve in the second. Above 1 both directions use a plain power of 2.2.
    const Case cases[] = {
        {-0.5f, -0.5f / 12.92f, 0.0f},
        {0.0f, 0.0f, 0.0f},
        {0.002f, 0.002f / 12.92f, 0.002f * 12.92f},
        {0.04045f, 0.04045f / 12.92f, 1.055f * std::pow(0.04045f, 1 / 2.4f) - 0.055f},
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1.055f * std::pow(0.5f, 1 / 2.4f) - 0.055f},
        {1.0f, 1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f), std::pow(2.0f, 1 / 2.2f)},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(GammaToLinearSpace(c.in), c.gammaToLinear) << c.in;
        EXPECT_FLOAT_EQ(LinearToGammaSpace(c.in), c.linearToGamma) << c.in;
    }
    EXPECT_NEAR(GammaToLinearSpace(LinearToGammaSpace(0.2f)), 0.2f, 1e-6f);
    const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(0.5f, 1.0f, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(linear.a, 0.5f) << "alpha is not a colour";
}

TEST(ComputeTransformType, ScaleClassWithinTheToleranceAndMirroring)
{
    struct Case
    {
        Vector3f scale;
        int expected;
    };
    // A scale of 1.000001 is within the tolerance. Two negative axes amount to a half turn, so
    // they count as no scale at all, while one or three mirror the space and set the odd-negative
    // flag.
    const Case cases[] = {
        {{1, 1, 1}, kNoScaleTransform},
        {{1.000001f, 1, 1}, kNoScaleTransform},
        {{2, 2, 2}, kUniformScaleTransform},
        {{1, 2, 1}, kNonUniformScaleTransform},
        {{-1, 1, 1}, kOddNegativeScaleTransform},
        {{-2, -2, -2}, kUniformScaleTransform | kOddNegativeScaleTransform},
        {{-1, -1, 1}, kNoScaleTransform},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        // The translation and the quarter turn about y must not change the class.
        m.SetTRS(Vector3f(3, 4, 5), Quaternionf(0, 0.7071068f, 0, 0.7071068f), c.scale);
        EXPECT_EQ(int(ComputeTransformType(m, 0.00001f)), c.expected)
            << c.scale.x << "," << c.scale.y << "," << c.scale.z;
    }
}

TEST(CalculateSpotLightCorners, PositionThenTheBaseCornersAtRange)
{
    Matrix4x4f m;
    m.SetTranslation(Vector3f(1, 2, 3));
    Vector3f corners[5];
    // The half side of the base is range / 2 = 5. Around the position (1, 2) that gives x from -4
    // to 6 and y from -3 to 7, at z = 3 + 10 = 13.
    CalculateSpotLightCorners(m, 10.0f, 2.0f, corners);
    const Vector3f expected[5] = {{1, 2, 3}, {-4, -3, 13}, {6, -3, 13}, {6, 7, 13}, {-4, 7, 13}};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(corners[i], expected[i]) << i;
}

TEST(Matrix4x4, SetFrustumTakesTopBeforeBottom)
{
    Matrix4x4f m;
    // The arguments are left, right, top, bottom, near, far. Swapping 2 and -2 would turn the (1,
    // 1) element into -0.5.
    m.SetFrustum(-1, 3, 2, -2, 1, 9);
    EXPECT_FLOAT_EQ(m.Get(0, 0), 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(m.Get(0, 2), 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(m.Get(1, 1), 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(m.Get(1, 2), 0.0f);
    // The depth row is -(9 + 1) / (9 - 1), followed by -2 * 9 * 1 / (9 - 1).
    EXPECT_FLOAT_EQ(m.Get(2, 2), -10.0f / 8.0f);
    EXPECT_FLOAT_EQ(m.Get(2, 3), -18.0f / 8.0f);
    EXPECT_FLOAT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_FLOAT_EQ(m.Get(3, 3), 0.0f);
}
