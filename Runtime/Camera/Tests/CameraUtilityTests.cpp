/*
 * Checks the camera helpers that turn rectangles into viewports, load projection and view
 * matrices, extract frustum planes and intersect rectangles. Device helpers run against a
 * RecordingGfxDevice, whose matrices, parameter values and call lists are inspected afterwards.
 * The two saved-state types are tested by a nested scope: matrices change inside it, and leaving
 * it must put back what was captured. Expected numbers are small enough to work out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

namespace
{
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslation(Vector3f(x, y, z));
    return m;
}
} // namespace

TEST(RectfToRectInt, RoundsCornersAndTruncatesFarEdgesUnsigned)
{
    struct Case
    {
        Rectf in;
        RectInt out;
    };
    // Each corner is rounded by adding 0.5, then the size is the difference of the rounded edges.
    // In the third case x 10.4 gives 10 and the right edge 30.6 + 0.5 = 31.1 gives 31, so the
    // width is 21 although the input was 20.2.
    const Case cases[] = {
        {Rectf(0.5f, 0.5f, 10, 10), {1, 1, 10, 10}},
        {Rectf(0.4f, 0.4f, 10, 10), {0, 0, 10, 10}},
        {Rectf(10.4f, 10.5f, 20.2f, 20.5f), {10, 11, 21, 20}},
        {Rectf(-0.6f, 0, 1, 1), {-1, 0, 1, 1}},     // floor(-0.1); right edge 0.9 truncates to 0
        {Rectf(-10, 0, 5, 5), {-10, 0, 10, 5}},     // the negative right edge truncates to 0
        {Rectf(0, 0, 640, 480), {0, 0, 640, 480}},
        {Rectf(std::nanf(""), 0, std::nanf(""), 1), {0, 0, 0, 1}}, // damaged data: no undefined conversion
    };
    for (const Case& c : cases)
    {
        const RectInt r = RectfToRectInt(c.in);
        EXPECT_EQ(r, c.out) << c.in.x << "," << c.in.y << " -> " << r.x << "," << r.y << "," << r.width << ","
                            << r.height;
    }
}

TEST(ViewHelpers, SetViewportFromRectSetsTheRoundedRectangle)
{
    RecordingGfxDevice device;
    SetViewportFromRect(Rectf(10.4f, 10.5f, 20.2f, 20.5f), device);
    EXPECT_EQ(device.LogOf({"SetViewport"}), (std::vector<std::string>{"SetViewport(10,11,21,20)"}));
}

TEST(ViewHelpers, FullScreenOrthoMapsTheViewportOntoTheUnitSquareWithoutHalfTexelOffsets)
{
    // The exact corner values below hold only without a half texel shift, so the test stops here
    // on a device that needs one.
    ASSERT_FALSE(GetGraphicsCaps().needsHalfTexelOffset);
    RecordingGfxDevice device;
    device.viewport = RectInt{0, 0, 640, 480};
    for (uint32_t flags : {0u, 1u})
    {
        LoadFullScreenOrthoMatrix(flags, device, -1.0f, 100.0f);
        // The unit square must fill clip space: (0, 0) lands on (-1, -1) and (1, 1) on (1, 1),
        // whatever the viewport size and for both flag values.
        const Vector3f lowerLeft = device.projection.MultiplyPoint3(Vector3f(0, 0, 0));
        const Vector3f upperRight = device.projection.MultiplyPoint3(Vector3f(1, 1, 0));
        EXPECT_FLOAT_EQ(lowerLeft.x, -1.0f);
        EXPECT_FLOAT_EQ(lowerLeft.y, -1.0f);
        EXPECT_FLOAT_EQ(upperRight.x, 1.0f);
        EXPECT_FLOAT_EQ(upperRight.y, 1.0f);
        EXPECT_TRUE(MatricesNearlyEqual(device.view, Matrix4x4f(), 0.0f));
    }
}

TEST(ViewHelpers, PixelMatrixCoversTheRectangleAndLeavesTheWorldMatrix)
{
    RecordingGfxDevice device;
    // World and view start as different translations, so a reset or a mix-up of either one shows
    // in the elements read below.
    device.world = Translation(1, 2, 3);
    device.view = Translation(4, 5, 6);
    LoadPixelMatrix(Rectf(10, 20, 100, 50), device, false, false);
    // The far corner of the rectangle is 10 + 100 = 110 and 20 + 50 = 70, which must map to the
    // clip corner (1, 1).
    const Vector3f corner = device.projection.MultiplyPoint3(Vector3f(110, 70, 0));
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, 1.0f);
    // Elements 12 to 14 hold the translation, so 12 is x.
    EXPECT_FLOAT_EQ(device.view[12], 4.0f) << "view kept without the identity flag";
    LoadPixelMatrix(Rectf(10, 20, 100, 50), device, true, false);
    EXPECT_TRUE(MatricesNearlyEqual(device.view, Matrix4x4f(), 0.0f));
    EXPECT_FLOAT_EQ(device.world[12], 1.0f);
}

TEST(ViewHelpers, FrustumPlanesOfAnOrthographicCubeAreItsFacesInOrder)
{
    Matrix4x4f m;
    m.SetOrtho(-2, 2, -1, 1, 1, 11);
    Plane planes[6];
    ExtractFrustumPlanes(m, planes);
    // left, right, bottom, top, near, far; view along -z.
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
    // A point is inside when dot(normal, point) + distance is not negative. The near plane gives
    // -z - 1 >= 0, so z <= -1, and the far plane gives z + 11 >= 0, so z >= -11.
    const float distances[6] = {2, 2, 1, 1, -1, 11};
    for (int i = 0; i < 6; i++)
    {
        EXPECT_NEAR(planes[i].normal.x, normals[i].x, 1e-6f) << i;
        EXPECT_NEAR(planes[i].normal.y, normals[i].y, 1e-6f) << i;
        EXPECT_NEAR(planes[i].normal.z, normals[i].z, 1e-6f) << i;
        EXPECT_NEAR(planes[i].distance, distances[i], 1e-5f) << i;
    }
}

TEST(ViewHelpers, WorldClipPlanesGoToTheSixBuiltinVectors)
{
    int first = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("orvex_CameraWorldClipPlanes0", first));
    RecordingGfxDevice device;
    device.projection.SetOrtho(-2, 2, -1, 1, 1, 11);
    device.view = Translation(0, 0, -5); // the camera sits at z = 5
    UpdateCameraWorldClipPlanes(device);
    int index = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("orvex_CameraWorldClipPlanes5", index));
    // The six vectors must have consecutive indices, because the planes are addressed as first +
    // i.
    EXPECT_EQ(index, first + 5);
    // Offset 4 is the near plane in the order left, right, bottom, top, near, far. It lies 1 in
    // front of the camera, at 5 - 1 = 4, and -4 + 4 = 0 confirms the distance.
    const Vector4f nearPlane = device.GetBuiltinParamValues().GetVectorParam(first + 4);
    EXPECT_NEAR(nearPlane.z, -1.0f, 1e-6f);
    EXPECT_NEAR(nearPlane.w, 4.0f, 1e-5f) << "near plane at world z = 4";
    const Vector4f left = device.GetBuiltinParamValues().GetVectorParam(first);
    EXPECT_NEAR(left.x, 1.0f, 1e-6f);
    // Moving the camera along z does not shift the side planes, so the left distance stays 2.
    EXPECT_NEAR(left.w, 2.0f, 1e-5f);
}

TEST(DeviceMatrixState, RestoresProjectionViewWorldThenTheClipPlanes)
{
    RecordingGfxDevice device;
    device.world = Translation(1, 0, 0);
    device.view = Translation(0, 0, -5);
    device.projection.SetOrtho(-1, 1, -1, 1, 1, 11);
    // Copies taken before the scope, since the device's own matrices are overwritten inside it.
    const Matrix4x4f world = device.world, view = device.view, projection = device.projection;
    int first = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("orvex_CameraWorldClipPlanes0", first));
    {
        DeviceMatrixState saved(device);
        device.SetWorldMatrix(Translation(9, 9, 9));
        device.SetViewMatrix(Translation(8, 8, 8));
        device.SetProjectionMatrix(Translation(7, 7, 7));
        // Cleared as the last step in the scope, so what is recorded afterwards comes from the
        // destructor of the saved state.
        device.log.clear();
        device.calls.clear();
    }
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}));
    EXPECT_TRUE(MatricesNearlyEqual(device.world, world, 0.0f));
    EXPECT_TRUE(MatricesNearlyEqual(device.view, view, 0.0f));
    EXPECT_TRUE(MatricesNearlyEqual(device.projection, projection, 0.0f));
    // The test does not update the clip planes itself. With the view at -5 and a near distance of
    // 1, the restored near plane is again at 4.
    EXPECT_NEAR(device.GetBuiltinParamValues().GetVectorParam(first + 4).w, 4.0f, 1e-5f)
        << "clip planes from the restored matrices";
}

TEST(DeviceViewProjectionState, LeavesAChangedWorldMatrixInPlace)
{
    RecordingGfxDevice device;
    device.view = Translation(0, 0, -5);
    {
        DeviceViewProjectionState saved(device);
        device.SetWorldMatrix(Translation(9, 9, 9));
        device.SetViewMatrix(Translation(8, 8, 8));
        device.calls.clear();
    }
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetProjectionMatrix", "SetViewMatrix"}));
    // The world matrix is not part of this saved state, so the value set inside the scope
    // survives, while view z returns to -5.
    EXPECT_FLOAT_EQ(device.world[12], 9.0f);
    EXPECT_FLOAT_EQ(device.view[14], -5.0f);
}

TEST(IntersectRects, KeepsTheOverlapAndGivesZeroSizeWithoutOne)
{
    struct Case
    {
        Rectf rect, other, expected;
    };
    // The overlap starts at the larger start and ends at the smaller end. In the first case x runs
    // from 20 to min(100, 220) = 100, width 80, and y from 10 to min(50, 30) = 30, height 20.
    // Without overlap the size is held at zero instead of going negative, and rectangles that
    // touch at x = 10 keep their shared height of 5.
    const Case cases[] = {
        {Rectf(0, 0, 100, 50), Rectf(20, 10, 200, 20), Rectf(20, 10, 80, 20)},
        {Rectf(20, 10, 200, 20), Rectf(0, 0, 100, 50), Rectf(20, 10, 80, 20)},
        {Rectf(0, 0, 10, 10), Rectf(2, 2, 4, 4), Rectf(2, 2, 4, 4)},
        {Rectf(0, 0, 10, 10), Rectf(30, 40, 5, 5), Rectf(30, 40, 0, 0)},
        {Rectf(0, 0, 10, 10), Rectf(10, 0, 5, 5), Rectf(10, 0, 0, 5)},
    };
    for (const Case& c : cases)
    {
        // The first argument is changed in place, so the test works on a copy of the constant
        // case.
        Rectf r = c.rect;
        IntersectRects(r, c.other);
        EXPECT_EQ(r, c.expected) << c.other.x << "," << c.other.y;
    }
}
