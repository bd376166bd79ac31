// The math internal calls through the engine API's members: Vector3 Slerp and RotateTowards,
// the Quaternion rotations, Matrix4x4 Inverse, Bounds ClosestPoint, LayerMask NameToLayer
// and Random over the shared generator.
#include <cmath>
#include <set>
#include <vector>

#include "Managed/OrvexEngine/Bounds.h"
#include "Managed/OrvexEngine/LayerMask.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Random.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/Random.h"
#include "Runtime/Objects/TagManager.h"

namespace M = OrvexEngine;

namespace
{
::testing::AssertionResult Near(M::Vector3 a, M::Vector3 b, float eps = 1e-5f)
{
    // The tolerance is absolute and applies to each component. A component that is not a number
    // fails, because its comparison is false.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}
::testing::AssertionResult Same(M::Quaternion a, M::Quaternion b, float eps = 1e-5f)
{
    // Compares components and not rotations, so q and -q count as different although they turn
    // vectors the same way.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps &&
        std::fabs(a.w - b.w) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}
/// The angle's distance from the expected one, around the circle.
float AngleGap(float a, float b)
{
    // For 359.99 and 0 the difference is 359.99, and the shorter way around is 0.01, so angles on
    // either side of the wrap count as close.
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// Global because the listener is a plain function with no context argument. A test using it must
// clear it first.
std::vector<LogType> g_LogTypes;
void RecordLogType(const char*, const char*, LogType type, bool)
{
    g_LogTypes.push_back(type);
}
} // namespace

// Gives these tests their own suite name while they run on the unchanged fixture.
typedef InternalCallTest MathCallsTest;

TEST_F(MathCallsTest, Vector3SlerpClampsAndFallsBack)
{
    const M::Vector3 x{1, 0, 0}, y3{0, 3, 0};
    // Halfway between lengths 1 and 3 is 2, and halfway through the right angle is 45 degrees, so
    // both components are 2 * cos(45) = sqrt(2).
    EXPECT_TRUE(Near(M::Vector3_Slerp(x, y3, 0.5f), {std::sqrt(2.0f), std::sqrt(2.0f), 0})) << "angle and length";
    EXPECT_TRUE(Near(M::Vector3_Slerp(x, y3, 1.5f), y3)) << "t clamped to 1";
    EXPECT_TRUE(Near(M::Vector3_Slerp(x, y3, -0.2f), x)) << "t clamped to 0";
    // Opposite vectors turn about the perpendicular of x, (0, 1, 0): a quarter turn takes x to -z.
    EXPECT_TRUE(Near(M::Vector3_Slerp(x, M::Vector3{-1, 0, 0}, 0.5f), {0, 0, -1}));
    // Under 1e-5 the blend is linear.
    EXPECT_TRUE(Near(M::Vector3_Slerp(M::Vector3{1e-6f, 0, 0}, y3, 0.5f), {5e-7f, 1.5f, 0}, 1e-7f));

    // The vectors are 90 degrees and one unit of length apart, so both limits cut the step short:
    // the angle moves by 0.1 radian and the length by 0.25, from 1 to 1.25.
    const M::Vector3 turned = M::Vector3_RotateTowards(x, M::Vector3{0, 0, 2}, 0.1f, 0.25f);
    EXPECT_NEAR(M::Vector3_Magnitude(turned), 1.25f, 1e-5f);
    EXPECT_NEAR(M::Vector3_Angle(x, turned), 0.1f * 57.29578f, 1e-3f);
    // With no angle to turn, only the length changes, from 1 towards 3 by at most 0.5.
    EXPECT_TRUE(Near(M::Vector3_RotateTowards(x, M::Vector3{3, 0, 0}, 1, 0.5f), {1.5f, 0, 0})) << "same direction";
}

TEST_F(MathCallsTest, LookAndFromToRotations)
{
    // Logged() keeps only the message text, so a listener is needed to see the log type too.
    RegisterLogListener(&RecordLogType);
    g_LogTypes.clear();
    const M::Quaternion identity = M::Quaternion_get_identity();
    EXPECT_TRUE(Same(M::Quaternion_LookRotation(M::Vector3{0, 0, 0}), identity));
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0], "Look rotation viewing vector is zero");
    ASSERT_EQ(g_LogTypes.size(), 1u);
    EXPECT_EQ(g_LogTypes[0], kLogTypeLog) << "a plain log line, mode 4";

    // Forward parallel to up: the turn from (0, 0, 1) onto forward, and no message.
    const M::Quaternion up = M::Quaternion_LookRotation(M::Vector3{0, 5, 0}, M::Vector3{0, 1, 0});
    // The forward vector has length 5 but gives the same rotation as the unit vector, so its
    // length does not matter.
    EXPECT_TRUE(Same(up, M::Quaternion_FromToRotation(M::Vector3{0, 0, 1}, M::Vector3{0, 1, 0})));
    EXPECT_TRUE(Near(M::Quaternion_op_Multiply(up, M::Vector3{0, 0, 1}), {0, 1, 0}));
    // Still the single message from the zero vector, so the parallel case was silent.
    EXPECT_EQ(Logged().size(), 1u);
    UnregisterLogListener(&RecordLogType);

    // Without an up argument, (0, 1, 0) stays where it is while (0, 0, 1) turns onto the requested
    // direction.
    const M::Quaternion look = M::Quaternion_LookRotation(M::Vector3{1, 0, 0});
    EXPECT_TRUE(Near(M::Quaternion_op_Multiply(look, M::Vector3{0, 0, 1}), {1, 0, 0}));
    EXPECT_TRUE(Near(M::Quaternion_op_Multiply(look, M::Vector3{0, 1, 0}), {0, 1, 0}));

    // A vector this short has no usable direction, so the result is the identity instead of a
    // division by a tiny length.
    EXPECT_TRUE(Same(M::Quaternion_FromToRotation(M::Vector3{1e-6f, 0, 0}, M::Vector3{0, 1, 0}), identity));
    const M::Quaternion fromTo = M::Quaternion_FromToRotation(M::Vector3{2, 0, 0}, M::Vector3{0, 0, 3});
    EXPECT_TRUE(Near(M::Quaternion_op_Multiply(fromTo, M::Vector3{1, 0, 0}), {0, 0, 1}));
}

TEST_F(MathCallsTest, InverseIsTheConjugateWithoutNormalising)
{
    // The squared length is 1 + 4 + 9 + 16 = 30, so a true inverse would divide by 30. Here only
    // the signs of x, y and z change.
    const M::Quaternion inverse = M::Quaternion_Inverse(M::Quaternion{1, 2, 3, 4});
    EXPECT_EQ(inverse.x, -1.0f);
    EXPECT_EQ(inverse.y, -2.0f);
    EXPECT_EQ(inverse.z, -3.0f);
    EXPECT_EQ(inverse.w, 4.0f);
    const M::Quaternion scalar = M::Quaternion_Inverse(M::Quaternion{0, 0, 0, 2});
    // Negating 0 gives -0, which compares equal to 0, so only the sign bit can show that the
    // negation happened.
    EXPECT_TRUE(std::signbit(scalar.x)) << "the sign bit flips";
    EXPECT_EQ(scalar.w, 2.0f);
}

TEST_F(MathCallsTest, EulerAnglesRoundTripInTheWrappedRange)
{
    M::Quaternion identity = M::Quaternion_get_identity();
    const M::Vector3 zero = M::Quaternion_get_eulerAngles(&identity);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    M::Quaternion none{0, 0, 0, 0};
    EXPECT_TRUE(Near(M::Quaternion_get_eulerAngles(&none), {0, 0, 0})) << "too short: the identity";
    M::Quaternion scaled{0, 0, 0, 3};
    EXPECT_TRUE(Near(M::Quaternion_get_eulerAngles(&scaled), {0, 0, 0})) << "normalised first";

    // z first, then x, then y.
    const M::Quaternion e = M::Quaternion_Euler(90, 90, 0);
    // The x turn takes (0, 0, 1) to (0, -1, 0), which the y turn leaves alone. Turning about y
    // first would have ended at (1, 0, 0).
    EXPECT_TRUE(Near(M::Quaternion_op_Multiply(e, M::Vector3{0, 0, 1}), {0, -1, 0}, 1e-5f));
    const M::Quaternion zx = M::Quaternion_Euler(90, 0, 90);
    // The z turn takes (1, 0, 0) to (0, 1, 0), and the x turn takes that to (0, 0, 1). In the
    // other order the result would be (0, 1, 0).
    EXPECT_TRUE(Near(M::Quaternion_op_Multiply(zx, M::Vector3{1, 0, 0}), {0, 0, 1}, 1e-5f));

    // x stays out of the band around +-90 where y and z mix; results are degrees in about
    // [-0.006, 359.994].
    for (float x : {0.0f, 15.0f, 45.0f, 80.0f, 280.0f, 315.0f, 350.0f})
        for (float y = 0; y < 360; y += 45)
            for (float z = 0; z < 360; z += 60)
            {
                M::Quaternion q = M::Quaternion_Euler(x, y, z);
                const M::Vector3 angles = M::Quaternion_get_eulerAngles(&q);
                // The gaps are added, so 0.02 degrees is the allowance for all three angles
                // together, and 359.999 for an input of 0 still passes.
                EXPECT_LT(AngleGap(angles.x, x) + AngleGap(angles.y, y) + AngleGap(angles.z, z), 0.02f)
                    << x << " " << y << " " << z << " -> " << angles.x << " " << angles.y << " " << angles.z;
                for (float a : {angles.x, angles.y, angles.z})
                {
                    EXPECT_GE(a, -0.006f);
                    EXPECT_LE(a, 359.995f);
                }
            }
}

TEST_F(MathCallsTest, MatrixInverseAndClosestPoint)
{
    Matrix4x4f trs;
    // Uses a translation, a rotation and an uneven scale together, so a shortcut that only
    // transposes the rotation part would fail.
    trs.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.2f, 0.1f, 0.4f, 0.9f)), Vector3f(2, 1, 0.5f));
    M::Matrix4x4 m = M::FromNative(trs);
    const M::Matrix4x4 inverse = M::Matrix4x4_get_inverse(&m);
    // The comparison relies on a default-constructed Matrix4x4f being the identity.
    Matrix4x4f identity;
    EXPECT_TRUE(CompareApproximately(M::ToNative(M::Matrix4x4_op_Multiply(m, inverse)), identity, 1e-5f));

    M::Matrix4x4 singular = m;
    // A zero column makes the determinant 0, so no inverse exists and the answer is a matrix of
    // sixteen zeros.
    singular.m01 = singular.m11 = singular.m21 = singular.m31 = 0; // a zero column
    const M::Matrix4x4 zero = M::Matrix4x4_Inverse(singular);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zero.Elements()[i], 0.0f) << i;

    // The second triple holds half sizes, so the box spans -1 to 1, -2 to 2 and -3 to 3. The point
    // (5, -7, 1) is clamped on each axis to (1, -2, 1).
    M::Bounds box{{0, 0, 0}, {1, 2, 3}};
    EXPECT_TRUE(Near(M::Bounds_ClosestPoint(&box, M::Vector3{0.5f, -1, 2}), {0.5f, -1, 2})) << "inside: itself";
    EXPECT_TRUE(Near(M::Bounds_ClosestPoint(&box, M::Vector3{5, -7, 1}), {1, -2, 1}));
}

TEST_F(MathCallsTest, NameToLayerLooksUpTheTagManager)
{
    // The match is exact, including case: "Ignore Raycast" is layer 2 but "ignore raycast" gives
    // -1, the answer for no such layer.
    const struct
    {
        const char* name;
        int layer;
    } names[] = {{"Ignore Raycast", 2}, {"Default", 0}, {"Water", 4}, {"UI", 5},
                 {"ignore raycast", -1}, {"Nowhere", -1}, {"", -1}};
    for (const auto& row : names)
        EXPECT_EQ(M::LayerMask_NameToLayer(NewScriptingStringFromUTF8(row.name)), row.layer) << row.name;
    EXPECT_EQ(M::LayerMask_NameToLayer(nullptr), -1);

    // A loaded tag table names user layers; the unnamed ones are no layer called "".
    m_Tags->RegisterLayer(8, "Parts");
    m_Tags->RegisterLayer(9, "");
    EXPECT_EQ(M::LayerMask_NameToLayer(NewScriptingStringFromUTF8("Parts")), 8);
    EXPECT_EQ(M::LayerMask_NameToLayer(NewScriptingStringFromUTF8("")), -1);
}

TEST_F(MathCallsTest, RandomDrawsFromTheSharedGenerator)
{
    GlobalRandom& shared = GetGlobalRandom();
    // The generator is shared by the process, so its state is copied here and put back at the end
    // to keep other code's sequence unchanged.
    const GlobalRandom saved = shared;
    shared.SetSeed(12345);

    // A copy in the same state. It yields the values the managed calls should give, as long as
    // both sides make the same draws in the same order.
    GlobalRandom expected = shared;
    // Had this used up a draw, the shared generator would be one step ahead and the comparisons
    // below would fail.
    EXPECT_EQ(M::Random_Range(3, 3), 3);
    EXPECT_EQ(shared.w, expected.w) << "equal bounds draw nothing";
    EXPECT_EQ(shared.x, expected.x);

    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
    {
        const int value = M::Random_Range(5, 2);
        EXPECT_EQ(value, expected.RangeInt(5, 2));
        seen.insert(value);
    }
    // With the bounds reversed, 5 can come up and 2 cannot. The fixed seed makes the 200 draws the
    // same on every run, so finding all three values does not depend on luck.
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5})) << "(max, min] when min > max";

    for (int i = 0; i < 50; ++i)
    {
        const float f = M::Random_Range(-1.0f, 2.0f);
        // Exact equality is right here, because both sides do the same arithmetic on the same
        // draw.
        EXPECT_EQ(f, expected.Range(-1.0f, 2.0f));
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 2.0f);
    }
    EXPECT_EQ(M::Random_Range(1.0f, 1.0f), 1.0f);
    shared = saved;
}
