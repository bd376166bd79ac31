// The engine API's value types as script code uses them: tolerances of the operators,
// exact Equals, hashes over bit patterns, indexers, text forms, and the geometry rules.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Managed/OrvexEngine/Bounds.h"
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/FloatLimits.h"
#include "Managed/OrvexEngine/LayerMask.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Plane.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"

namespace M = OrvexEngine;

namespace
{
// Calls the managed value types' functions directly and compares them with numbers worked out by
// hand or with the native math types. Inputs often sit just on either side of a tolerance or an
// edge, so many small constants were chosen for which side they fall on. Box wraps a value for the
// Equals functions, which take objects; Text copies managed strings out; Raised turns a managed
// exception into its class name. The tests share no changing state beyond the runtime that SetUp
// starts.
class ValueTypesTest : public ::testing::Test
{
protected:
    void SetUp() override { GetManagedTestWorld(); }

    // Taken by value so there is a local whose address can be boxed. The class comes from T, so
    // the static type at the call decides what Equals sees.
    template <class T> static QuarnObject* Box(T value) { return quarn_value_box(QuarnClassOf<T>, &value); }
    static std::string Text(QuarnString* s)
    {
        char* t = quarn_string_to_utf8(s);
        // The converted buffer has to be released with quarn_free, so its contents are copied out
        // first. A null conversion becomes the visible text "(null)".
        std::string out = t ? t : "(null)";
        quarn_free(t);
        return out;
    }
    /// The managed exception's class name, empty when the call raised none.
    static std::string Raised(const std::function<void()>& call)
    {
        // Only the managed exception wrapper is caught. Any other C++ exception passes through and
        // fails the test.
        try
        {
            call();
        }
        catch (const QuarnExceptionWrapper& e)
        {
            return quarn_class_name(quarn_object_class(e.GetException()));
        }
        return "";
    }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST_F(ValueTypesTest, Vector3OperatorsAreApproximateAndThresholded)
{
    const M::Vector3 a{1, 2, 3};
    // Near 1 a float can represent both offsets, so this pair really does put the tolerance
    // between 1e-6 and about 1e-5.
    EXPECT_TRUE(M::Vector3_op_Equality(a, M::Vector3{1 + 1e-6f, 2, 3}));
    EXPECT_FALSE(M::Vector3_op_Equality(a, M::Vector3{1 + 1e-5f, 2, 3}));
    EXPECT_TRUE(M::Vector3_op_Inequality(a, M::Vector3{1, 2, 3 - 1e-5f}));

    const struct
    {
        M::Vector3 v, normalized;
    } normalize[] = {
        {{1e-6f, 0, 0}, {0, 0, 0}},     // not longer than 1e-5
        {{1e-5f, 0, 0}, {0, 0, 0}},     // exactly 1e-5 is not longer
        {{0, 3, 4}, {0, 0.6f, 0.8f}},
    };
    for (const auto& row : normalize)
    {
        M::Vector3 v = row.v;
        // Divided by its own length, a tiny vector would become (1, 0, 0), which even the
        // approximate comparison tells apart from zero. The last row has length 5, giving 3/5 and
        // 4/5.
        EXPECT_TRUE(M::Vector3_op_Equality(M::Vector3_Normalize(v), row.normalized)) << row.v.x;
        // The overload taking a pointer changes the vector itself and must follow the same length
        // threshold as the one returning a copy.
        M::Vector3_Normalize(&v);
        EXPECT_TRUE(M::Vector3_op_Equality(v, row.normalized)) << "in place: " << row.v.x;
    }

    // A zero dot product gives an angle of 90 degrees, so a zero vector yields a number and not
    // NaN.
    EXPECT_FLOAT_EQ(M::Vector3_Angle(M::Vector3{0, 0, 0}, M::Vector3{1, 0, 0}), 90.0f) << "zero normalises to zero";
    EXPECT_FLOAT_EQ(M::Vector3_Angle(M::Vector3{1, 0, 0}, M::Vector3{-2, 0, 0}), 180.0f);
    // Projecting onto a zero vector gives zero; dividing by its squared length would have given
    // NaN.
    const M::Vector3 projected = M::Vector3_Project(M::Vector3{3, 4, 5}, M::Vector3{0, 0, 0});
    EXPECT_EQ(projected.x, 0.0f);
    EXPECT_EQ(projected.z, 0.0f);
    // The target need not be of unit length: the dot product 8 over the squared length 4 gives 2,
    // and 2 x (0, 2, 0) is (0, 4, 0).
    EXPECT_TRUE(M::Vector3_op_Equality(M::Vector3_Project(M::Vector3{3, 4, 5}, M::Vector3{0, 2, 0}), {0, 4, 0}));
    EXPECT_TRUE(M::Vector3_op_Equality(M::Vector3_Lerp(a, M::Vector3{3, 2, 1}, 7.0f), {3, 2, 1})) << "t clamped";
    EXPECT_TRUE(M::Vector3_op_Equality(M::Vector3_Cross(M::Vector3_get_right(), M::Vector3_get_up()),
                                       M::Vector3_get_forward()));
    // The division raises no exception; 1 / 0 is infinity.
    const M::Vector3 byZero = M::Vector3_op_Division(a, 0.0f);
    EXPECT_EQ(byZero.x, kInf) << "float rules";
}

TEST_F(ValueTypesTest, EqualsIsExactForTheSameBoxedClassOnly)
{
    M::Vector3 v{1, kNaN, -0.0f};
    EXPECT_TRUE(M::Vector3_Equals(&v, Box(M::Vector3{1, kNaN, 0.0f}))) << "NaN equals NaN, -0 equals +0";
    // 1 + 1e-7f rounds to the next float above 1. The == operator would accept that difference,
    // Equals does not.
    EXPECT_FALSE(M::Vector3_Equals(&v, Box(M::Vector3{1 + 1e-7f, kNaN, 0.0f})));
    EXPECT_FALSE(M::Vector3_Equals(&v, nullptr));
    M::Quaternion q{1, 2, 3, 4};
    M::Vector4 same{1, 2, 3, 4};
    EXPECT_TRUE(M::Quaternion_Equals(&q, Box(M::Quaternion{1, 2, 3, 4})));
    EXPECT_FALSE(M::Quaternion_Equals(&q, Box(same))) << "same bits, other class";
    EXPECT_FALSE(M::Vector4_Equals(&same, Box(q)));

    // The braces give the centre and then the extents, which are half the size.
    M::Bounds b{{0, 0, 0}, {1, 1, 1}};
    const M::Bounds nearly{{1e-6f, 0, 0}, {1, 1, 1}};
    EXPECT_TRUE(M::Bounds_op_Equality(b, nearly)) << "== within about 1e-5";
    // The tolerance applies to the extents as well as to the centre.
    EXPECT_FALSE(M::Bounds_op_Equality(b, M::Bounds{{0, 0, 0}, {1, 1, 1 + 1e-5f}}));
    EXPECT_FALSE(M::Bounds_Equals(&b, Box(nearly))) << "Equals exact";
    EXPECT_TRUE(M::Bounds_Equals(&b, Box(b)));

    M::Matrix4x4 m{};
    // A NaN element would make the matrix unequal to its own copy under plain float comparison.
    m.m23 = kNaN;
    EXPECT_TRUE(M::Matrix4x4_Equals(&m, Box(m)));
    M::Matrix4x4 other = m;
    other.m30 = 1;
    EXPECT_FALSE(M::Matrix4x4_Equals(&m, Box(other)));
    M::Rect r{1, 2, 3, 4};
    EXPECT_TRUE(M::Rect_Equals(&r, Box(r)));
    // The sum is still a float different from 4, two steps above it, so the values really differ.
    EXPECT_FALSE(M::Rect_op_Equality(r, M::Rect{1, 2, 3, 4 + 1e-6f})) << "Rect == is exact";
    M::Color c{0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_TRUE(M::Color_Equals(&c, Box(c)));
    // The same four floats in another class are unequal, just as for the quaternion above.
    EXPECT_FALSE(M::Color_Equals(&c, Box(M::Vector4{0.1f, 0.2f, 0.3f, 0.4f})));
}

TEST_F(ValueTypesTest, HashesCombineSignedBitPatterns)
{
    // Bit patterns: 1 = 0x3F800000, 2 = 0x40000000, -1 = 0xBF800000, -2 = 0xC0000000.
    const int32_t one = 0x3F800000, two = 0x40000000, minusOne = int32_t(0xBF800000), minusTwo = int32_t(0xC0000000);
    M::Vector2 v2{1, -1};
    // Shifting goes through uint32_t so the top bits simply fall away: 0xBF800000 << 2 is
    // 0xFE000000, and the hash is 0xC1800000.
    EXPECT_EQ(M::Vector2_GetHashCode(&v2), one ^ int32_t(uint32_t(minusOne) << 2));
    M::Vector3 v3{1, 2, -2};
    // 0x40000000 << 2 leaves no bits in 32, so y adds nothing here: 0x3F800000 ^ 0xF0000000 =
    // 0xCF800000.
    EXPECT_EQ(M::Vector3_GetHashCode(&v3), one ^ (two << 2) ^ (minusTwo >> 2));
    EXPECT_EQ(minusTwo >> 2, int32_t(0xF0000000)) << "the right shift is arithmetic";
    M::Vector4 v4{1, 2, -2, -1};
    // The fourth component is shifted right by one, again keeping the sign: 0xBF800000 >> 1 is
    // 0xDFC00000, which makes the whole 0x10400000.
    const int32_t h4 = one ^ (two << 2) ^ (minusTwo >> 2) ^ (minusOne >> 1);
    EXPECT_EQ(M::Vector4_GetHashCode(&v4), h4);
    M::Quaternion q{1, 2, -2, -1};
    EXPECT_EQ(M::Quaternion_GetHashCode(&q), h4);
    M::Color c{1, 2, -2, -1};
    EXPECT_EQ(M::Color_GetHashCode(&c), h4) << "a colour hashes as its Vector4";

    M::Rect r{1, 2, -2, -1}; // x, y, width, height: hashed x, width, y, height
    // Each field has its own shift, so taking height before y would change the result.
    EXPECT_EQ(M::Rect_GetHashCode(&r), one ^ int32_t(uint32_t(minusTwo) << 2) ^ (two >> 2) ^ (minusOne >> 1));
    M::Bounds b{{1, 2, -2}, {1, 1, 1}};
    M::Vector3 extents = b.m_Extents;
    // The centre's hash is used as it is and the extents' hash is shifted left by two, the same
    // pattern as x and y in a vector.
    EXPECT_EQ(M::Bounds_GetHashCode(&b),
              M::Vector3_GetHashCode(&v3) ^ int32_t(uint32_t(M::Vector3_GetHashCode(&extents)) << 2));

    M::Matrix4x4 m{};
    for (int i = 0; i < 16; ++i)
        M::Matrix4x4_set_Item(&m, i, float(i + 1));
    int32_t columns[4];
    for (int c4 = 0; c4 < 4; ++c4)
    {
        M::Vector4 column = M::Matrix4x4_GetColumn(&m, c4);
        // Column 2, for example, starts with 9, so the linear index runs down one column before
        // moving to the next.
        EXPECT_EQ(column.x, float(4 * c4 + 1));
        columns[c4] = M::Vector4_GetHashCode(&column);
    }
    // The four column hashes are combined with the same shifts as the four components of a
    // Vector4.
    EXPECT_EQ(M::Matrix4x4_GetHashCode(&m), columns[0] ^ (columns[1] << 2) ^ (columns[2] >> 2) ^ (columns[3] >> 1));
}

TEST_F(ValueTypesTest, IndexersRaiseOutsideTheirRange)
{
    M::Vector2 v2{1, 2};
    M::Vector3 v3{1, 2, 3};
    M::Vector4 v4{1, 2, 3, 4};
    M::Matrix4x4 m{};
    EXPECT_EQ(M::Vector3_get_Item(&v3, 2), 3.0f);
    M::Vector4_set_Item(&v4, 3, 9.0f);
    EXPECT_EQ(v4.w, 9.0f);
    // The linear index is row + 4 x column: 2 + 4 x 3 = 14.
    M::Matrix4x4_set_Item(&m, 14, 5.0f);
    EXPECT_EQ(m.m23, 5.0f) << "index 14 is row 2, column 3";
    EXPECT_EQ(M::Matrix4x4_get_Item(&m, 2, 3), 5.0f);
    // Each pair tries the first index past the end and -1. In the last entry row 0, column 4 comes
    // to linear index 16, just past the final element.
    const std::function<void()> bad[] = {
        [&] { M::Vector2_get_Item(&v2, 2); },     [&] { M::Vector2_set_Item(&v2, -1, 0); },
        [&] { M::Vector3_get_Item(&v3, 3); },     [&] { M::Vector3_set_Item(&v3, -1, 0); },
        [&] { M::Vector4_get_Item(&v4, 4); },     [&] { M::Vector4_set_Item(&v4, -1, 0); },
        [&] { M::Matrix4x4_get_Item(&m, 16); },   [&] { M::Matrix4x4_set_Item(&m, -1, 0); },
        [&] { M::Matrix4x4_get_Item(&m, 0, 4); },
    };
    for (const auto& call : bad)
        EXPECT_EQ(Raised(call), "IndexOutOfRangeException");
}

TEST_F(ValueTypesTest, TextFormsGoThroughCompositeFormatting)
{
    M::Vector2 v2{1, -2.25f};
    M::Vector3 v3{1, 2.5f, -3};
    M::Quaternion q = M::Quaternion_get_identity();
    M::Color c = M::Color_get_yellow();
    M::Color32 c32{255, 128, 0, 7};
    M::Rect r{1, 2, 3.5f, 4};
    M::Bounds b{{1, 2, 3}, {0.5f, 0.5f, 0.5f}};
    M::Ray ray{{0, 1, 0}, {0, 0, 1}};
    // Vectors print one decimal, and the half in -2.25 goes away from zero to -2.3.
    EXPECT_EQ(Text(M::Vector2_ToString(&v2)), "(1.0, -2.3)");
    EXPECT_EQ(Text(M::Vector3_ToString(&v3)), "(1.0, 2.5, -3.0)");
    EXPECT_EQ(Text(M::Quaternion_ToString(&q)), "(0.0, 0.0, 0.0, 1.0)");
    // Colours print three decimals, so 0.92156863 shows as 0.922 and 0.015686275 as 0.016.
    EXPECT_EQ(Text(M::Color_ToString(&c)), "RGBA(1.000, 0.922, 0.016, 1.000)");
    EXPECT_EQ(Text(M::Color32_ToString(&c32)), "RGBA(255, 128, 0, 7)");
    EXPECT_EQ(Text(M::Rect_ToString(&r)), "(x:1.00, y:2.00, width:3.50, height:4.00)");
    // The vectors inside keep their own one-decimal form.
    EXPECT_EQ(Text(M::Bounds_ToString(&b)), "Center: (1.0, 2.0, 3.0), Extents: (0.5, 0.5, 0.5)");
    EXPECT_EQ(Text(M::Ray_ToString(&ray)), "Origin: (0.0, 1.0, 0.0), Dir: (0.0, 0.0, 1.0)");

    M::Matrix4x4 m{};
    m.m03 = 7; // row 0, column 3: the end of the first line
    const std::string matrix = Text(M::Matrix4x4_ToString(&m));
    // Only the first row is compared: five decimals, tabs between the elements and a newline after
    // the row.
    EXPECT_EQ(matrix.substr(0, matrix.find('\n')), "0.00000\t0.00000\t0.00000\t7.00000");
}

TEST_F(ValueTypesTest, QuaternionProductsAndTheirEquality)
{
    // A quaternion holds half the angle, so a quarter turn of pi/2 about y needs the sine and
    // cosine of pi/4.
    const M::Quaternion q = M::Quaternion{0, std::sin(0.25f * 3.14159265f), 0, std::cos(0.25f * 3.14159265f)};
    const M::Quaternion minusQ{-q.x, -q.y, -q.z, -q.w};
    EXPECT_TRUE(M::Quaternion_op_Inequality(q, minusQ)) << "one rotation, yet unequal";
    // Quaternion comparison is looser than that of vectors: a change of 1e-4 in one component
    // still counts as equal.
    EXPECT_FALSE(M::Quaternion_op_Inequality(q, M::Quaternion{q.x, q.y + 1e-4f, q.z, q.w}));

    // A quarter turn about y takes x to -z; twice, a half turn takes x to -x.
    const M::Vector3 turned = M::Quaternion_op_Multiply(q, M::Vector3{1, 0, 0});
    EXPECT_TRUE(M::Vector3_op_Equality(turned, {0, 0, -1}));
    // Multiplying the quaternions first and then turning the vector must give the same as two
    // turns in a row.
    const M::Vector3 twice = M::Quaternion_op_Multiply(M::Quaternion_op_Multiply(q, q), M::Vector3{1, 0, 0});
    EXPECT_TRUE(M::Vector3_op_Equality(twice, {-1, 0, 0}));

    // The managed products are the native ones.
    const M::Quaternion a{0.1f, 0.7f, -0.2f, 0.6f}, b{-0.3f, 0.2f, 0.5f, 0.75f};
    const Quaternionf native = ToNative(a) * ToNative(b);
    const M::Quaternion product = M::Quaternion_op_Multiply(a, b);
    // Compared exactly, not within a tolerance. The bit_cast needs both types to have the same
    // size, and the check relies on the same component order.
    EXPECT_EQ(std::bit_cast<Quaternionf>(product), native);
    EXPECT_EQ(M::Quaternion_Dot(a, a), Dot(ToNative(a), ToNative(a)));
}

TEST_F(ValueTypesTest, MatrixTransformsAndProducts)
{
    M::Matrix4x4 m{};
    m.m00 = m.m11 = m.m22 = 2;
    m.m03 = 1; // translation x
    m.m33 = 0; // w of every point with x = y = z = 0 ... and of these too
    const M::Vector3 p{1, 1, 1};
    const M::Vector3 projected = M::Matrix4x4_MultiplyPoint(&m, p);
    // With m33 at 0 and the rest of the bottom row 0, w is 0, and dividing 3, 2 and 2 by it gives
    // infinities.
    EXPECT_TRUE(std::isinf(projected.x) && std::isinf(projected.y) && std::isinf(projected.z));
    // The affine form skips the division by w, so it gives 2 x 1 + 1 = 3 for x even with this
    // matrix.
    const M::Vector3 affine = M::Matrix4x4_MultiplyPointAffine(&m, p);
    EXPECT_TRUE(M::Vector3_op_Equality(affine, {3, 2, 2}));
    EXPECT_TRUE(M::Vector3_op_Equality(M::Matrix4x4_MultiplyVector(&m, p), {2, 2, 2})) << "no translation";
    // Now w is 2, and (3, 2, 2) becomes (1.5, 1, 1).
    m.m33 = 2;
    EXPECT_TRUE(M::Vector3_op_Equality(M::Matrix4x4_MultiplyPoint(&m, p), {1.5f, 1, 1})) << "divided by w";

    Matrix4x4f ta, tb;
    // The rotation is normalised first because the four numbers given are not of unit length.
    // Uneven scales and moved origins make the order of the product matter.
    ta.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(1, 2, 3));
    tb.SetTRS(Vector3f(-4, 0, 2), Normalize(Quaternionf(-0.4f, 0.1f, 0.0f, 0.8f)), Vector3f(0.5f, 0.5f, 2));
    const M::Matrix4x4 product = M::Matrix4x4_op_Multiply(M::FromNative(ta), M::FromNative(tb));
    EXPECT_TRUE(CompareApproximately(ToNative(product), ta * tb, 1e-5f));
    // A fourth component of 1 includes the translation, so x must match the native point
    // transform, and w stays 1.
    const M::Vector4 column = M::Matrix4x4_op_Multiply(M::FromNative(ta), M::Vector4{1, 2, 3, 1});
    const Vector3f point = ta.MultiplyPoint3(Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(column.x, point.x);
    EXPECT_FLOAT_EQ(column.w, 1.0f);
    const M::Matrix4x4 zero = M::Matrix4x4_get_zero();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zero.Elements()[i], 0.0f);
}

TEST_F(ValueTypesTest, RectEdgesAreHalfOpen)
{
    M::Rect r{0, 0, 2, 1};
    // The minimum edges belong to the rectangle and the maximum edges do not, so two rectangles
    // side by side never both contain a point on their shared edge.
    const struct
    {
        M::Vector2 point;
        bool inside;
    } points[] = {{{0, 0}, true}, {{1.999f, 0.999f}, true}, {{2, 0.5f}, false}, {{1, 1}, false}, {{-1e-6f, 0}, false}};
    for (const auto& row : points)
        EXPECT_EQ(M::Rect_Contains(&r, row.point), row.inside) << row.point.x << ", " << row.point.y;
    // The left edge is 2 and the right edge 0, so no x can be at least the first and below the
    // second.
    M::Rect negative{2, 0, -2, 1};
    EXPECT_FALSE(M::Rect_Contains(&negative, M::Vector2{1, 0.5f})) << "a negative width contains nothing";

    EXPECT_FALSE(M::Rect_Overlaps(&r, M::Rect{2, 0, 1, 1})) << "sharing an edge is no overlap";
    EXPECT_TRUE(M::Rect_Overlaps(&r, M::Rect{1.9f, 0.9f, 1, 1}));
    // Ordered, this rectangle spans x 1 to 3 and y 0.5 to 1, which does overlap; as given, its
    // edges are reversed and the plain test misses it.
    EXPECT_FALSE(M::Rect_Overlaps(&r, M::Rect{3, 1, -2, -0.5f}));
    EXPECT_TRUE(M::Rect_Overlaps(&r, M::Rect{3, 1, -2, -0.5f}, true)) << "normalised first";
    const M::Rect ordered = M::Rect_OrderMinMax(M::Rect{3, 1, -2, -0.5f});
    // The corner moves to (3 - 2, 1 - 0.5) and the sizes turn positive.
    EXPECT_TRUE(M::Rect_op_Equality(ordered, M::Rect{1, 0.5f, 2, 0.5f}));

    M::Rect edges{1, 1, 4, 4};
    // Moving one edge leaves the opposite one in place: the right edge stays at 5, so the width
    // drops from 4 to 3. Setting yMax to 3 likewise leaves y at 1 and makes the height 2.
    M::Rect_set_xMin(&edges, 2);
    M::Rect_set_yMax(&edges, 3);
    EXPECT_TRUE(M::Rect_op_Equality(edges, M::Rect{2, 1, 3, 2})) << "xMin keeps the right edge";
    // The bottom and right edges still stand at y 3 and x 5, so yMin 0 gives height 3, and xMax 3
    // then gives width 1.
    M::Rect_set_yMin(&edges, 0);
    M::Rect_set_xMax(&edges, 3);
    EXPECT_TRUE(M::Rect_op_Equality(edges, M::Rect{2, 0, 1, 3}));
    M::Vector2 center = M::Rect_get_center(&edges);
    EXPECT_TRUE(M::Vector2_op_Equality(center, {2.5f, 1.5f}));
}

TEST_F(ValueTypesTest, PlaneRaycastAndBoundsShapes)
{
    M::Plane ground;
    // The normal is given with length 2 and stored with length 1. The distance is minus the dot
    // product of that unit normal and the point, here -1.
    M::Plane_ctor(&ground, M::Vector3{0, 2, 0}, M::Vector3{0, 1, 0});
    EXPECT_TRUE(M::Vector3_op_Equality(ground.m_Normal, {0, 1, 0}));
    EXPECT_EQ(ground.m_Distance, -1.0f);
    const struct
    {
        M::Vector3 origin, direction;
        bool hit;
        float enter;
    } rays[] = {
        {{0, 5, 0}, {0, -1, 0}, true, 4},
        {{0, 5, 0}, {1, 0, 0}, false, 0},     // parallel
        {{0, 5, 0}, {0, 1, 0}, false, -4},    // pointing away
    };
    for (const auto& row : rays)
    {
        M::Ray ray;
        M::Ray_ctor(&ray, row.origin, row.direction);
        // 99 is none of the expected results, so a raycast that left the output alone on a miss
        // would be noticed.
        float enter = 99;
        EXPECT_EQ(M::Plane_Raycast(&ground, ray, &enter), row.hit) << row.direction.x << row.direction.y;
        // The distance is written on a miss too: 0 for the parallel ray and -4 for the plane
        // behind the ray's origin. Callers must go by the returned flag, not by the distance.
        EXPECT_FLOAT_EQ(enter, row.enter);
    }
    M::Ray ray;
    M::Ray_ctor(&ray, M::Vector3{1, 1, 1}, M::Vector3{0, 0, 5});
    EXPECT_TRUE(M::Vector3_op_Equality(M::Ray_GetPoint(&ray, 2), {1, 1, 3})) << "the direction is normalised";

    M::Bounds b;
    // The constructor takes the full size, so a size of 2 gives extents of 1 and the box spans 0
    // to 2 on each axis.
    M::Bounds_ctor(&b, M::Vector3{1, 1, 1}, M::Vector3{2, 2, 2});
    // Only x lies outside the box, so its maximum moves to 4 and the other sides stay where they
    // were.
    M::Bounds_Encapsulate(&b, M::Vector3{4, 0, 1});
    EXPECT_TRUE(M::Vector3_op_Equality(M::Bounds_get_min(&b), {0, 0, 0}));
    EXPECT_TRUE(M::Vector3_op_Equality(M::Bounds_get_max(&b), {4, 2, 2}));
    EXPECT_TRUE(M::Vector3_op_Equality(M::Bounds_get_size(&b), {4, 2, 2}));
}

TEST_F(ValueTypesTest, ColoursConvertByClampingAndTruncating)
{
    const M::Color32 bytes = M::Color32_op_Implicit(M::Color{1.2f, -0.1f, 0.5f, 1});
    EXPECT_EQ(bytes.r, 255);
    EXPECT_EQ(bytes.g, 0);
    EXPECT_EQ(bytes.b, 127) << "127.5 truncated";
    EXPECT_EQ(bytes.a, 255);
    // NaN ends up as 0 and not as an arbitrary byte.
    EXPECT_EQ(M::Color32_op_Implicit(M::Color{kNaN, 0, 0, 0}).r, 0);

    const M::Color back = M::Color32_op_Implicit(M::Color32{255, 128, 0, 255});
    EXPECT_EQ(back.r, 1.0f);
    // 128 / 255. With truncation the other way, 0.5 becomes 127, so a colour may not come back
    // exactly after a round trip.
    EXPECT_EQ(back.g, 0.5019608f);
    EXPECT_EQ(back.b, 0.0f);
    const M::Color yellow = M::Color_get_yellow();
    // This yellow is not pure: its green is 235 / 255 and its blue 4 / 255.
    EXPECT_EQ(yellow.g, 0.92156863f);
    EXPECT_EQ(yellow.b, 0.015686275f);
    const M::Color mid = M::Color_Lerp(M::Color_get_black(), M::Color_get_white(), 0.25f);
    EXPECT_EQ(mid.r, 0.25f);
    // Both ends are opaque, so blending leaves alpha at 1.
    EXPECT_EQ(mid.a, 1.0f);
    // The product is not clamped, so alpha can go above 1.
    EXPECT_EQ(M::Color_op_Multiply(M::Color_get_gray(), 2).a, 2.0f) << "alpha included";

    // Goes from int to mask and back; the set top bit shows that a negative number survives both
    // conversions.
    EXPECT_EQ(M::LayerMask_op_Implicit(M::LayerMask_op_Implicit(int32_t(0x80000004))), int32_t(0x80000004));
}

TEST_F(ValueTypesTest, MathfRoundsToEvenAndComparesWithAFloor)
{
    // Halves go to the even neighbour. The values just beside a half guard against adding 0.5 and
    // flooring: 0.49999997f + 0.5f rounds to 1 in float arithmetic, which would give 1 in place of
    // 0.
    const struct
    {
        float value, rounded;
    } rounding[] = {{0.5f, 0},   {1.5f, 2},   {2.5f, 2},   {-2.5f, -2}, {-1.5f, -2},
                    {0.49999997f, 0}, {2.5000002f, 3}, {-0.4f, -0.0f}, {1e9f, 1e9f}};
    for (const auto& row : rounding)
    {
        // Negative zero compares equal to zero, so the sign of the -0.4 result is not checked.
        EXPECT_EQ(M::Mathf_Round(row.value), row.rounded) << row.value;
        EXPECT_EQ(M::Mathf_RoundToInt(row.value), int32_t(row.rounded)) << row.value;
    }
    // NaN has no integer value; the conversion gives INT32_MIN, as it does for a number too large
    // for an int.
    EXPECT_EQ(M::Mathf_RoundToInt(kNaN), INT32_MIN);
    EXPECT_EQ(M::Mathf_CeilToInt(-1.5f), -1);
    EXPECT_EQ(M::Mathf_FloorToInt(-1.5f), -2);
    EXPECT_EQ(M::Mathf_FloorToInt(3e9f), INT32_MIN) << "out of range, as the runtime converts";

    // This bit pattern is the smallest normal float. The smallest denormal, pattern 1, is kept
    // separately in the statics.
    EXPECT_EQ(M::Mathf_get_Epsilon(), std::bit_cast<float>(0x00800000u));
    const M::FloatLimitsStatics* limits = M::FloatLimits_Statics();
    EXPECT_EQ(std::bit_cast<uint32_t>(float(limits->FloatMinDenormal)), 1u);
    EXPECT_TRUE(limits->IsFlushToZeroEnabled);

    // The tolerance grows with the values, about a millionth of the larger: 0.001 at 1000, which
    // admits 1000.0009 and rejects 1000.002. Near zero a fixed floor between 1e-39 and 1e-37 takes
    // over.
    const struct
    {
        float a, b;
        bool approximately;
    } approx[] = {{0, 1e-39f, true}, {1000, 1000.0009f, true}, {1000, 1000.002f, false}, {0, 1e-37f, false}};
    for (const auto& row : approx)
        EXPECT_EQ(M::Mathf_Approximately(row.a, row.b), row.approximately) << row.a << " " << row.b;

    // The signed shortest turn: from 350 up through 360 to 10 is +20, and the reverse is -20.
    EXPECT_EQ(M::Mathf_DeltaAngle(350, 10), 20.0f);
    EXPECT_EQ(M::Mathf_DeltaAngle(10, 350), -20.0f);
    // 540 wraps to 180, and a half turn stays positive instead of becoming -180.
    EXPECT_EQ(M::Mathf_DeltaAngle(0, 540), 180.0f);
    // A range with equal ends gives 0 for values below, on and above it, avoiding a division by
    // zero.
    for (float x : {-3.0f, 5.0f, 100.0f})
        EXPECT_EQ(M::Mathf_InverseLerp(5, 5, x), 0.0f);
    EXPECT_EQ(M::Mathf_InverseLerp(2, 4, 3.5f), 0.75f);
    // Wraps below zero back into the range, unlike a plain remainder, which would give -1.
    EXPECT_EQ(M::Mathf_Repeat(-1, 360), 359.0f);
    // Zero of either sign counts as positive.
    EXPECT_EQ(M::Mathf_Sign(-0.0f), 1.0f);
    EXPECT_EQ(M::Mathf_Sign(-1e-30f), -1.0f);
    // Only NaN differs from itself, so this is true just when the clamp has let NaN through.
    EXPECT_EQ(M::Mathf_Clamp01(kNaN) != M::Mathf_Clamp01(kNaN), true) << "NaN passes through";
    EXPECT_EQ(M::Mathf_Clamp(int32_t(7), 0, 5), 5);
    EXPECT_FLOAT_EQ(M::Mathf_Log(8, 2), 3.0f);
    // The logarithm of base 1 is 0, and the result is NaN instead of infinity.
    EXPECT_TRUE(std::isnan(M::Mathf_Log(8, 1)));
    EXPECT_EQ(M::Mathf_Log(1, 0), 0.0f);
}

TEST_F(ValueTypesTest, SmoothDampEasesAndLandsOnAnOvershoot)
{
    float velocity = 0;
    // Starting from rest, the first tenth of a second covers less than a tenth of the way while
    // speed builds up.
    const float first = M::Mathf_SmoothDamp(0, 10, &velocity, 1, kInf, 0.1f);
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 1.0f);
    EXPECT_GT(velocity, 0.0f);

    // smoothTime 0 is 0.0001: all but there in one frame.
    float v0 = 0, vTiny = 0;
    const float fromZero = M::Mathf_SmoothDamp(0, 10, &v0, 0, kInf, 0.1f);
    EXPECT_EQ(fromZero, M::Mathf_SmoothDamp(0, 10, &vTiny, 0.0001f, kInf, 0.1f));
    EXPECT_EQ(v0, vTiny);
    EXPECT_NEAR(fromZero, 10.0f, 1e-4f);

    // A step that would pass the target lands on it with velocity 0.
    float fast = 100;
    // At a speed of 100 a step of 0.1 would cover about 10, far more than the 0.1 left.
    EXPECT_EQ(M::Mathf_SmoothDamp(9.9f, 10, &fast, 0.3f, kInf, 0.1f), 10.0f);
    EXPECT_EQ(fast, 0.0f);

    // maxSpeed limits the change to maxSpeed x smoothTime.
    float limited = 0;
    // Here the limit is 1 x 1, so although the target is 100 away, the step is worked out as if it
    // were 1 away.
    EXPECT_LT(M::Mathf_SmoothDamp(0, 100, &limited, 1, 1, 0.1f), 1.0f);

    float still = 3;
    // The position is still right with no time passed; only the velocity is affected, as checked
    // next.
    EXPECT_EQ(M::Mathf_SmoothDamp(5, 5, &still, 1, kInf, 0), 5.0f);
    EXPECT_TRUE(std::isnan(still)) << "deltaTime 0 in the overshoot branch: 0 / 0";

    float angular = 0;
    // The target 10 is taken as 370, and the result is not wrapped back, so it may pass 360.
    const float eased = M::Mathf_SmoothDampAngle(350, 10, &angular, 0.5f, kInf, 0.1f);
    EXPECT_GT(eased, 350.0f) << "the short way, through 360";
}
