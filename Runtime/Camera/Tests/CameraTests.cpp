/*
 * Checks a camera by itself, without rendering a frame: settings, pixel rectangle, matrices,
 * conversion between screen and world, and its response to a changed or released target. The tests
 * set values through the camera's setters and compare what it derives with numbers worked out by
 * hand or with a matrix built separately. Explicit matrices and aspects take precedence over
 * derived ones until they are reset, so several tests check both states and the way back. State
 * global to the process, such as the player services or the render manager, is put back by the
 * test that changes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
// The tolerance is absolute and applies to each of the 16 elements. They are stored column by
// column, so elements 12 to 14 hold the translation that some tests below read directly.
void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, float epsilon = 1e-5f)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(actual[i], expected[i], epsilon) << "element " << i;
}

/// Saved data that sets only the target display.
struct StoredTargetDisplay
{
    // Display 1 is the second display, as counting starts at 0. The name in Transfer has to be the
    // one the camera reads, or the value would not arrive.
    int32_t display = 1;
    template <class T> void Transfer(T& transfer) { transfer.Transfer(display, "m_TargetDisplay"); }
};
} // namespace

TEST_F(CameraTest, StartsWithTheDocumentedSettings)
{
    // The fixture sets nothing on the camera but its position, so these are the values a new
    // camera starts with.
    Camera& camera = MakeCamera();
    EXPECT_EQ(camera.GetClearFlags(), 1u);
    EXPECT_EQ(camera.GetBackgroundColor(), ColorRGBAf(49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 5 / 255.0f));
    EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
    EXPECT_EQ(camera.GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(camera.GetEventMask(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(camera.GetNear(), 0.3f);
    EXPECT_FLOAT_EQ(camera.GetFar(), 1000.0f);
    EXPECT_FLOAT_EQ(camera.GetFov(), 60.0f);
    EXPECT_FLOAT_EQ(camera.GetOrthographicSize(), 5.0f);
    EXPECT_EQ(camera.GetRenderingPath(), -1);
    EXPECT_EQ(camera.GetTargetDisplay(), 0);
    EXPECT_EQ(camera.GetTargetEye(), 3);
    EXPECT_FALSE(camera.GetOrthographic());
    EXPECT_TRUE(camera.GetOcclusionCulling());
    EXPECT_FALSE(camera.GetHDR());
    EXPECT_FLOAT_EQ(camera.GetStereoSeparation(), 0.022f);
    EXPECT_FLOAT_EQ(camera.GetStereoConvergence(), 10.0f);
    EXPECT_EQ(camera.GetTargetSurfaceCount(), 1);
    EXPECT_EQ(camera.GetEventCommandBuffers().GetEventCount(), 23);
}

TEST_F(CameraTest, ClassInitialisationRegistersItsKeywords)
{
    // Excludes -1 first: if the keyword were unknown, both sides of the next comparison could be
    // -1 and still agree.
    EXPECT_NE(Camera::GetHDRKeywordIndex(), -1);
    EXPECT_EQ(Camera::GetHDRKeywordIndex(), GetShaderKeywordIndex("ORVEX_HDR_ON"));
    // Goes from name to index and back, which works only if the keyword is registered.
    EXPECT_STREQ(GetShaderKeywordName(GetShaderKeywordIndex("SOFTPARTICLES_ON")), "SOFTPARTICLES_ON");
}

TEST_F(CameraTest, ClassInitialisationTakesBehaviourFiltersIntoTheCamerasLoop)
{
    Camera& camera = MakeCamera();
    const MonoBehaviourModuleHooks& hooks = GetMonoBehaviourModuleHooks();
    ASSERT_NE(hooks.addImageFilter, nullptr);
    ASSERT_NE(hooks.removeImageFilter, nullptr);
    // Kept in a variable because the same function pointer has to be given to the add and to the
    // remove call.
    const RenderImageFilterCallback callback = [](MonoBehaviour*, Object*, Object*) {};
    hooks.addImageFilter(camera, ImageFilter{nullptr, callback, false, true});
    const ImageFilters& filters = camera.GetRenderLoop().GetImageFilters();
    EXPECT_TRUE(filters.HasAfterOpaqueFilters());
    // The last flag is false here but was true when the filter was added. The filter must be
    // removed all the same, so that flag takes no part in finding it.
    hooks.removeImageFilter(camera, ImageFilter{nullptr, callback, false, false});
    EXPECT_FALSE(filters.HasFilters());
}

TEST_F(CameraTest, ResetRestoresTheViewSettingsAndKeepsTheMasks)
{
    Camera& camera = MakeCamera();
    // All of these differ from the starting values, so the expectations after Reset tell a value
    // that was restored from one that was left alone: the clear flags go from 3 back to 1, the
    // mask stays 5.
    camera.SetCullingMask(5);
    camera.SetClearFlags(3);
    camera.SetFov(30);
    camera.SetOrthographic(true);
    camera.SetAspect(2);
    camera.Reset();
    EXPECT_EQ(camera.GetClearFlags(), 1u);
    EXPECT_FLOAT_EQ(camera.GetFov(), 60.0f);
    EXPECT_FALSE(camera.GetOrthographic());
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f);
    EXPECT_EQ(camera.GetCullingMask(), 5u);
}

TEST_F(CameraTest, PixelRectangleIsTheViewportClippedToTheTarget)
{
    struct Case
    {
        Rectf viewport;
        Rectf pixels;
    };
    // On a 1000 x 600 target the first viewport spans 0.5 to 1.5 and is cut at 1, leaving 500 x
    // 300 pixels. The second spans -0.5 to 0.5 and keeps the 500 pixels from 0. In the last, x
    // stays at 2000 and the width becomes 0, not negative.
    const Case cases[] = {
        {Rectf(0.5f, 0.5f, 1, 1), Rectf(500, 300, 500, 300)},
        {Rectf(-0.5f, 0, 1, 1), Rectf(0, 0, 500, 600)},
        {Rectf(0, 0, 1, 1), Rectf(0, 0, 1000, 600)},
        {Rectf(2, 0, 1, 1), Rectf(2000, 0, 0, 600)}, // wholly outside: nothing left
    };
    Camera& camera = MakeCamera();
    TargetSize(camera, 1000, 600);
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(camera.GetScreenViewportRect(), c.pixels) << c.viewport.x << "," << c.viewport.y;
    }
    // Back to the full viewport, since the last case left a width of 0 and the aspect is taken
    // from the rectangle.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1000.0f / 600.0f) << "the aspect follows the rectangle";
    EXPECT_EQ(camera.GetPixelWidth(), 1000);
    EXPECT_EQ(camera.GetPixelHeight(), 600);

    // An offset viewport, so that the two kinds of rectangle differ: the intermediate starts at
    // (0, 0) and has its own size, while without one the viewport's offset of (500, 300) applies.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    RenderTexture& intermediate = AddTexture(-3, 128, 64, false);
    camera.SetActiveTarget(&intermediate);
    EXPECT_EQ(camera.GetRenderRectangle(), Rectf(0, 0, 128, 64)) << "an intermediate is drawn whole";
    camera.SetActiveTarget(nullptr);
    EXPECT_EQ(camera.GetRenderRectangle(), Rectf(500, 300, 500, 300));
}

TEST_F(CameraTest, ZeroHeightGivesAspectOne)
{
    Camera& camera = MakeCamera();
    // A height of 0 would make the aspect 1000 / 0, so the camera has to fall back to 1.
    TargetSize(camera, 1000, 0);
    camera.ResetAspect();
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f);
    camera.SetAspect(3.0f);
    // A viewport change normally updates the aspect, as the pixel rectangle test shows. After
    // SetAspect it must not.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 3.0f) << "an explicit aspect stays";
}

TEST_F(CameraTest, MatricesFollowTheTransformAndTheSettings)
{
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    TargetSize(camera, 800, 400);
    Matrix4x4f view;
    // The view space looks along negative z, so the z row is negated: position (1, 2, 3) gives the
    // translation (-1, -2, 3) and not (-1, -2, -3).
    view.SetTranslation(Vector3f(-1, -2, 3));
    view.Get(2, 2) = -1.0f; // Scale(1, 1, -1) x translation(-p)
    ExpectMatrixNear(camera.GetWorldToCameraMatrix(), view);
    Matrix4x4f perspective;
    // The aspect of 2 comes from the 800 x 400 target.
    perspective.SetPerspective(60, 2, 0.3f, 1000);
    ExpectMatrixNear(camera.GetProjectionMatrix(), perspective);
    ExpectMatrixNear(camera.GetWorldToClipMatrix(), perspective * view);

    camera.SetOrthographic(true);
    Matrix4x4f ortho;
    // The orthographic size is half the height: 5 up and down, and 5 x 2 = 10 to each side.
    ortho.SetOrtho(-10, 10, -5, 5, 0.3f, 1000);
    ExpectMatrixNear(camera.GetProjectionMatrix(), ortho);

    // Moves the camera after its matrices have been read, so the checks below fail if a cached one
    // is returned. With the camera at the origin the view adds no translation, and element 12 of
    // the clip matrix must equal that of the projection.
    camera.GetGameObject().GetTransform().SetPosition(Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(camera.GetWorldToCameraMatrix()[12], 0.0f) << "\"OnTransformChanged\" marks the view stale";
    EXPECT_FLOAT_EQ(camera.GetWorldToClipMatrix()[12], camera.GetProjectionMatrix()[12]);
}

TEST_F(CameraTest, OnlyANonObliqueExplicitProjectionReplacesTheNonObliqueOne)
{
    Camera& camera = MakeCamera();
    // A copy taken before any explicit matrix is set, to compare with later.
    const Matrix4x4f derived = camera.GetNonObliqueProjectionMatrix();
    Matrix4x4f oblique;
    oblique.SetPerspective(40, 1, 1, 50);
    // This one element makes the matrix oblique. The camera still projects with it, but its
    // non-oblique matrix has to remain the one derived from the settings.
    oblique.Get(2, 0) = 0.25f;
    camera.SetProjectionMatrix(oblique);
    ExpectMatrixNear(camera.GetProjectionMatrix(), oblique);
    ExpectMatrixNear(camera.GetNonObliqueProjectionMatrix(), derived);

    Matrix4x4f plain;
    plain.SetPerspective(40, 1, 1, 50);
    camera.SetProjectionMatrix(plain);
    ExpectMatrixNear(camera.GetNonObliqueProjectionMatrix(), plain);
}

TEST_F(CameraTest, NonObliqueProjectionWithAnotherNearPlane)
{
    Camera& camera = MakeCamera();
    camera.SetAspect(1.5f);
    Matrix4x4f out, expected;
    // The near plane is a parameter of this call alone; field of view, aspect and far plane are
    // the camera's own.
    camera.GetNonObliqueProjectionMatrix(out, 0.05f);
    expected.SetPerspective(60, 1.5f, 0.05f, 1000);
    ExpectMatrixNear(out, expected);

    // An explicit off-centre frustum at the camera's near plane keeps its shape at the new one.
    Matrix4x4f frustum;
    // The near plane goes from 0.3 to 0.6, so the edges of the frustum, which are measured on that
    // plane, double: -0.2 becomes -0.4 and 0.4 becomes 0.8. Left as they were, they would narrow
    // the view.
    frustum.SetFrustum(-0.2f, 0.4f, 0.3f, -0.1f, 0.3f, 1000);
    camera.SetProjectionMatrix(frustum);
    camera.GetNonObliqueProjectionMatrix(out, 0.6f);
    expected.SetFrustum(-0.4f, 0.8f, 0.6f, -0.2f, 0.6f, 1000);
    ExpectMatrixNear(out, expected, 1e-4f);
}

TEST_F(CameraTest, NearAndFarOfExplicitProjections)
{
    Camera& camera = MakeCamera();
    Matrix4x4f m;
    // The planes 2 and 40 differ from the camera's 0.3 and 1000, so the results can only come from
    // the matrix.
    m.SetPerspective(50, 1.25f, 2, 40);
    camera.SetProjectionMatrix(m);
    EXPECT_NEAR(camera.GetProjectionNear(), 2.0f, 1e-4f);
    EXPECT_NEAR(camera.GetProjectionFar(), 40.0f, 1e-2f);
    m.SetOrtho(-1, 1, -1, 1, 3, 9);
    camera.SetProjectionMatrix(m);
    EXPECT_NEAR(camera.GetProjectionNear(), 3.0f, 1e-5f);
    EXPECT_NEAR(camera.GetProjectionFar(), 9.0f, 1e-5f);
    m.SetFrustum(-0.2f, 0.4f, 0.3f, -0.1f, 2, 40); // off-centre: the camera's own planes
    camera.SetProjectionMatrix(m);
    EXPECT_FLOAT_EQ(camera.GetProjectionNear(), 0.3f);
    EXPECT_FLOAT_EQ(camera.GetProjectionFar(), 1000.0f);
}

TEST_F(CameraTest, RestoredMatricesAreUsedAgainAndTheirFlagsComeBack)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -5));
    Camera::MatrixState saved;
    // The projection is read once before saving, so the saved state holds one derived from the
    // settings.
    camera.GetProjectionMatrix();
    camera.SaveMatrices(saved);
    Matrix4x4f explicitView;
    explicitView.SetTranslation(Vector3f(7, 7, 7));
    camera.SetWorldToCameraMatrix(explicitView);
    camera.SetProjectionMatrix(Matrix4x4f());
    camera.RestoreMatrices(saved);
    // Changing the field of view is the test of the restored flag: a projection still marked
    // explicit would ignore it.
    camera.SetFov(90);
    Matrix4x4f expected;
    expected.SetPerspective(90, camera.GetAspect(), 0.3f, 1000);
    ExpectMatrixNear(camera.GetProjectionMatrix(), expected);
    // The camera is at z = -5. The inverse translation is +5, and the negated z axis of view space
    // makes it -5. The explicit view would have given 7.
    EXPECT_FLOAT_EQ(camera.GetWorldToCameraMatrix()[14], -5.0f) << "derived from the Transform again";
}

TEST_F(CameraTest, CheckConsistencyClampsLoadedValues)
{
    struct Case
    {
        int path;
        bool ortho;
        float near, far;
        int expectedPath;
        float expectedNear, expectedFar;
    };
    // Paths are limited to the range -1 to 3. A perspective near plane is at least 0.01, while an
    // orthographic one is left as it is. Far is then at least near + 0.01: 0.01 gives 0.02, an
    // untouched 0.001 gives 0.011, and near 5 with far 4 gives 5.01.
    const Case cases[] = {
        {7, false, 0.3f, 1000, 3, 0.3f, 1000},
        {-4, false, 0.3f, 1000, -1, 0.3f, 1000},
        {1, false, 0.001f, 0.005f, 1, 0.01f, 0.02f},
        {1, true, 0.001f, 0.005f, 1, 0.001f, 0.011f},
        {2, false, 5, 4, 2, 5, 5.01f},
    };
    // One camera serves all cases, because each case writes all four settings and nothing carries
    // over.
    Camera& camera = MakeCamera();
    for (const Case& c : cases)
    {
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.ortho);
        camera.SetNear(c.near);
        camera.SetFar(c.far);
        camera.CheckConsistency();
        EXPECT_EQ(camera.GetRenderingPath(), c.expectedPath) << c.path;
        EXPECT_FLOAT_EQ(camera.GetNear(), c.expectedNear) << c.near;
        EXPECT_FLOAT_EQ(camera.GetFar(), c.expectedFar) << c.far;
    }
}

TEST_F(CameraTest, ValidToRenderOnlyWithUsableFiniteSettings)
{
    struct Case
    {
        const char* what;
        void (*change)(Camera&);
    };
    // Each change breaks a single rule. A viewport at x = -1 with width 1 ends exactly at the left
    // edge, one at y = 1 starts at the top edge, and far equal to near leaves no depth. NaN has
    // its own cases because ordinary comparisons with it are false, so a test such as "near <= 0"
    // lets it through.
    const Case cases[] = {
        {"tiny width", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, 0, 1e-6f, 1)); }},
        {"left of the screen", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(-1, 0, 1, 1)); }},
        {"above the screen", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, 1, 1, 1)); }},
        {"far not beyond near", [](Camera& c) { c.SetFar(0.3f); }},
        {"near 0", [](Camera& c) { c.SetNear(0); }},
        {"no field of view", [](Camera& c) { c.SetFov(0); }},
        {"NaN field of view", [](Camera& c) { c.SetFov(std::numeric_limits<float>::quiet_NaN()); }},
        {"NaN near", [](Camera& c) { c.SetNear(std::numeric_limits<float>::quiet_NaN()); }},
        {"infinite far", [](Camera& c) { c.SetFar(std::numeric_limits<float>::infinity()); }},
        {"NaN viewport", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(std::nanf(""), 0, 1, 1)); }},
        {"ortho size 0", [](Camera& c) { c.SetOrthographic(true); c.SetOrthographicSize(0); }},
        {"ortho size NaN", [](Camera& c) { c.SetOrthographic(true); c.SetOrthographicSize(std::nanf("")); }},
        {"ortho infinite far", [](Camera& c) { c.SetOrthographic(true); c.SetFar(std::numeric_limits<float>::infinity()); }},
    };
    for (const Case& c : cases)
    {
        // A new camera for each case, so that changes do not add up, and it is checked to be valid
        // first: the failure then comes from the one change.
        Camera& camera = MakeCamera();
        ASSERT_TRUE(camera.IsValidToRender());
        c.change(camera);
        EXPECT_FALSE(camera.IsValidToRender()) << c.what;
    }
    Camera& ortho = MakeCamera();
    ortho.SetOrthographic(true);
    // A near plane at or below 0 is refused only for a perspective camera; "near 0" above is the
    // counterpart.
    ortho.SetNear(-1);
    EXPECT_TRUE(ortho.IsValidToRender()) << "an orthographic camera may start behind itself";
}

TEST_F(CameraTest, ScreenPointsProjectAndUnprojectThroughThePixelRectangle)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -5));
    TargetSize(camera, 640, 480);
    const Vector3f world(1, 0.5f, 3);
    Vector3f screen;
    ASSERT_TRUE(camera.ProjectWorldToScreen(world, screen));
    // The camera stands at z = -5 and the point at z = 3, so the depth is 8. This z is what allows
    // the way back to the same world point.
    EXPECT_NEAR(screen.z, 8.0f, 1e-4f) << "distance along the view";
    const Vector3f back = camera.ScreenToWorldPoint(screen);
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
    EXPECT_NEAR(back.z, world.z, 1e-3f);
    // The world origin lies straight ahead of the camera and so falls on the centre of the
    // viewport.
    const Vector3f viewport = camera.WorldToViewportPoint(Vector3f(0, 0, 0));
    EXPECT_NEAR(viewport.x, 0.5f, 1e-5f);
    EXPECT_NEAR(viewport.y, 0.5f, 1e-5f);

    // The point is the camera's own position. Its depth is 0, the perspective division is
    // impossible, and the output is set to zero instead of keeping the previous result.
    EXPECT_FALSE(camera.ProjectWorldToScreen(Vector3f(0, 0, -5), screen)) << "a point on the camera plane";
    EXPECT_EQ(screen, Vector3f(0, 0, 0));

    const Ray ray = camera.ViewportPointToRay(Vector2f(0.5f, 0.5f));
    // A ray starts on the near plane and not at the camera: -5 + 0.3 = -4.7.
    EXPECT_NEAR(ray.origin.z, -4.7f, 1e-5f);
    EXPECT_NEAR(ray.direction.z, 1.0f, 1e-5f);

    camera.SetOrthographic(true);
    const Ray orthoRay = camera.ScreenPointToRay(Vector2f(0, 0));
    // Pixel 0 is the left edge, half a width from the centre: 5 x 640 / 480 = 6.667. Orthographic
    // rays are parallel, so even in the corner the direction is straight along z.
    EXPECT_NEAR(orthoRay.origin.x, -5.0f * 640 / 480, 1e-3f);
    EXPECT_NEAR(orthoRay.direction.z, 1.0f, 1e-6f);
}

TEST_F(CameraTest, AFailedUnprojectionGivesTheRayAlongZFromTheCamera)
{
    Camera& camera = MakeCamera(Vector3f(2, 3, 4));
    TargetSize(camera, 640, 480);
    Matrix4x4f zero;
    zero.SetZero();
    camera.SetProjectionMatrix(zero); // nothing can be unprojected
    // Filled with 9 so that the reset to zero on failure can be seen.
    Vector3f world(9, 9, 9);
    EXPECT_FALSE(camera.UnprojectScreenToWorld(Vector3f(1, 1, 1), world));
    EXPECT_EQ(world, Vector3f(0, 0, 0));
    // When unprojection fails, the ray starts at the camera's position itself and not on the near
    // plane.
    const Ray ray = camera.ScreenPointToRay(Vector2f(320, 240));
    EXPECT_EQ(ray.origin, Vector3f(2, 3, 4));
    EXPECT_EQ(ray.direction, Vector3f(0, 0, 1));
}

TEST_F(CameraTest, TargetDisplayBeyondTheDisplaysDisablesTheCamera)
{
    // The services are global to the process; the copy is put back at the end of the test.
    PlayerServices saved = GetPlayerServices();
    GetPlayerServices().getDisplayCount = [] { return 1; };
    StoredTargetDisplay stored;
    // Made inactive so that the stored display is loaded before activation, which is when it is
    // compared with the number of displays.
    Camera& camera = MakeCamera(Vector3f(0, 0, 0), false);
    ASSERT_TRUE(transfertest::SafeReadFrom(stored, "Camera", camera));
    ASSERT_EQ(camera.GetTargetDisplay(), 1);
    // With one display the only valid index is 0, so display 1 turns the camera off during
    // activation.
    camera.GetGameObject().Activate();
    EXPECT_FALSE(camera.GetEnabled());
    EXPECT_FALSE(camera.IsAddedToManager());

    // The counterpart: a camera on display 0 is registered under the same display count.
    Camera& onFirst = MakeCamera();
    EXPECT_TRUE(onFirst.IsAddedToManager());
    GetPlayerServices() = saved;
}

TEST_F(CameraTest, ReleasingARunTimeTargetTextureFallsBackToTheBackBuffer)
{
    RenderSurfaceBase backColor{}, backDepth{};
    backColor.backBuffer = backDepth.backBuffer = 1;
    device.SetBackBufferColorDepthSurface(&backColor, &backDepth);
    // The two textures differ in what matters here: the first is not persistent, as one made at
    // run time, and the second is, as an asset.
    RenderTexture& runTime = AddTexture(-20, 256, 128, false);
    RenderTexture& asset = AddTexture(30, 64, 64, true);
    Camera& first = MakeCamera();
    Camera& second = MakeCamera();
    first.SetTargetTexture(&runTime);
    second.SetTargetTexture(&asset);
    // Taken from the texture's size, 256 / 128.
    EXPECT_FLOAT_EQ(first.GetAspect(), 2.0f);
    EXPECT_EQ(first.GetTargetColorSurface(0), &runTime.color);

    LogCapture log;
    // Both cameras are told of the release, but the second one targets another texture and must
    // not react.
    first.OnRenderTextureReleased(&runTime.color, &runTime);
    second.OnRenderTextureReleased(&runTime.color, &runTime);
    ASSERT_EQ(log.Count(), 1u) << "only the camera that targets it";
    EXPECT_NE(log.Get()[0].find("Releasing render texture that is set as Camera.targetTexture!"), std::string::npos);
    EXPECT_EQ(first.GetTargetTexture(), nullptr);
    EXPECT_EQ(first.GetTargetColorSurface(0), device.GetBackBufferColorSurface());
    EXPECT_EQ(first.GetTargetDepthSurface(), device.GetBackBufferDepthSurface());

    second.OnRenderTextureReleased(&asset.color, &asset);
    EXPECT_EQ(log.Count(), 1u) << "an asset target is dropped silently";
    EXPECT_EQ(second.GetTargetTexture(), &asset);
    // For an asset the camera keeps the reference to the texture and lets go of the surface alone,
    // so it does not fall back to the back buffer.
    EXPECT_EQ(second.GetTargetColorSurface(0), nullptr);
}

TEST_F(CameraTest, RegisteredCamerasMoveBetweenTheManagersListsWhenTheirTargetChanges)
{
    // Created before the camera, which registers during activation. The base fixture does not
    // manage it, so the test destroys it at the end.
    CreateRenderManager();
    RenderManager& manager = GetRenderManager();
    auto listed = [](const RenderManager::CameraList& list, const Camera& camera) {
        // Counts entries where a plain search would do, in order to notice a camera listed twice.
        return std::count(list.begin(), list.end(), PPtr<Camera>(&camera));
    };

    Camera& camera = MakeCamera();
    EXPECT_EQ(listed(manager.GetOnscreenCameras(), camera), 1) << "registered once enabled and active";
    RenderTexture& texture = AddTexture(-7, 32, 16, false);
    camera.SetTargetTexture(&texture);
    // Setting the same target again must not add a second entry.
    camera.SetTargetTexture(&texture);
    EXPECT_EQ(listed(manager.GetOnscreenCameras(), camera), 0);
    EXPECT_EQ(listed(manager.GetOffscreenCameras(), camera), 1) << "a target texture makes it off-screen";
    camera.AwakeAfterLoad(0);
    EXPECT_EQ(listed(manager.GetOffscreenCameras(), camera), 1) << "re-registered, still one entry";
    camera.SetEnabled(false);
    EXPECT_TRUE(manager.GetOffscreenCameras().empty());
    // Without a target texture the camera would belong to the on-screen list, but a change of
    // target moves registered cameras only.
    camera.SetTargetTexture(nullptr);
    EXPECT_TRUE(manager.GetOnscreenCameras().empty()) << "a camera not registered is not added";
    // The camera still exists at this point but was disabled above, so the manager goes away
    // without an entry for it.
    DestroyRenderManager();
}
