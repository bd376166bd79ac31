// Canvas: its stored layout in every transfer kind, the setters' limits, the derived render
// mode, the driven rect of overlay and camera-mode roots, parent resolution, inherited alpha
// and the batch build it asks for.
#include <cmath>

#include "Runtime/Camera/Tests/TypeTreeDump.h"
#include "Runtime/UI/Tests/CanvasTestFixture.h"

using namespace canvastest;
using namespace transfertest;

TEST_F(CanvasTest, StoredLayoutRoundTripsThroughEveryReader)
{
    Canvas& written = MakeCanvas(nullptr, kCanvasCamera);
    written.SetPlaneDistance(42);
    written.SetPixelPerfect(true);
    written.SetOverridePixelPerfect(true);
    written.SetSortingOrder(-7);
    written.SetTargetDisplay(3);
    Canvas& scratch = MakeCanvas();
    ExpectRoundTripsByTree(written, scratch, "Canvas");
    EXPECT_EQ(scratch.GetStoredRenderMode(), kCanvasCamera);
    EXPECT_EQ(scratch.GetPlaneDistance(), 42.0f);
    EXPECT_EQ(scratch.GetStoredSortingOrder(), -7);
    EXPECT_EQ(scratch.GetStoredTargetDisplay(), 3);

    // The stored layout spelt out, with the order, names and types of its fields. Reordering or
    // retyping a field changes this text, so an edit to the transfer that alters the saved form
    // fails here.
    const char* expected =
        "Base Canvas v2 8000\n"
        "  m_GameObject PPtr<GameObject> 10041\n"
        "    m_FileID int 10041\n"
        "    m_PathID SInt64 10041\n"
        "  m_Enabled UInt8 4101\n"
        "  m_RenderMode int 0\n"
        "  m_Camera PPtr<Camera> 800\n"
        "    m_FileID int 801\n"
        "    m_PathID SInt64 801\n"
        "  m_PlaneDistance float 0\n"
        "  m_PixelPerfect bool 0\n"
        "  m_ReceivesEvents bool 0\n"
        "  m_OverrideSorting bool 0\n"
        "  m_OverridePixelPerfect bool 4000\n"
        "  m_SortingLayerID int 1\n"
        "  m_SortingOrder SInt16 1\n"
        "  m_TargetDisplay SInt8 1\n";
    EXPECT_EQ(Dump(TreeOf(written, "Canvas")), expected);

    // The remapper visits the camera reference only.
    Canvas& camera = MakeCanvas();
    camera.SetCameraReference(PPtr<Camera>::FromInstanceID(1234));
    PPtrRemapper remapper(0, false);
    camera.Transfer(remapper);
    EXPECT_EQ(camera.GetStoredSortingOrder(), 0);
}

TEST_F(CanvasTest, SettersKeepTheirLimits)
{
    Canvas& canvas = MakeCanvas();
    // The low 16 bits are kept: 70000 - 65536 = 4464.
    canvas.SetSortingOrder(70000);
    EXPECT_EQ(canvas.GetStoredSortingOrder(), 4464) << "stored as SInt16";

    canvas.SetScaleFactor(0.0f);
    // The setter's floor is 0.0001, while the consistency check further down has a higher one of
    // 0.001, so a value the setter accepts can still change there.
    EXPECT_EQ(canvas.GetScaleFactor(), 0.0001f);
    canvas.SetScaleFactor(NAN);
    EXPECT_EQ(canvas.GetScaleFactor(), 0.0001f) << "NaN changes nothing";
    canvas.CheckConsistency();
    EXPECT_EQ(canvas.GetScaleFactor(), 0.001f) << "the consistency check raises a tiny scale";

    canvas.SetReferencePixelsPerUnit(0.0f);
    EXPECT_EQ(canvas.GetReferencePixelsPerUnit(), 0.0001f);
    canvas.SetReferencePixelsPerUnit(NAN);
    EXPECT_TRUE(std::isnan(canvas.GetReferencePixelsPerUnit())) << "NaN is stored";
}

TEST_F(CanvasTest, CameraModeWithoutCameraIsAnOverlaySizedToTheScreen)
{
    Canvas& canvas = MakeCanvas(nullptr, kCanvasCamera);
    // The render mode is derived: camera mode with no camera counts as overlay, though the stored
    // mode stays kCanvasCamera.
    EXPECT_EQ(canvas.GetRenderMode(), kCanvasOverlay);
    canvas.UpdateCanvasRectTransform(true);
    auto& rect = static_cast<RectTransform&>(ObjectOf(canvas).GetTransform());
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(640, 480));
    // With the anchor minimum at the corner (0, 0) and the pivot in the middle, the position is
    // half the size: 640 / 2 and 480 / 2.
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(320, 240));
    EXPECT_EQ(rect.GetPivot(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect.GetAnchorMin(), Vector2f(0, 0));
    EXPECT_EQ(rect.GetLocalScale(), Vector3f(1, 1, 1));
}

TEST_F(CanvasTest, CameraModeCanvasIsScaledAndPlacedInFrontOfItsCamera)
{
    GameObject& cameraObject = MakeObject();
    Camera& camera = Add<Camera>(cameraObject);
    camera.SetFov(60);
    cameraObject.GetTransform().SetPosition(Vector3f(1, 2, 3));
    // A quarter turn about y, which takes the forward axis from +z to +x.
    cameraObject.GetTransform().SetRotation(Quaternionf(0, 0.7071068f, 0, 0.7071068f));

    Canvas& canvas = MakeCanvas(nullptr, kCanvasCamera);
    canvas.SetCameraReference(&camera);
    ASSERT_EQ(canvas.GetRenderMode(), kCanvasCamera);
    canvas.UpdateCanvasRectTransform(true);

    Transform& transform = ObjectOf(canvas).GetTransform();
    // The scale is the height of the view at the canvas's distance divided by the screen height.
    // Half of the 60 degree field is 30 degrees, so at distance 100 the view is 2 * 100 * tan(30)
    // = 115.47 high, and over 480 pixels that gives about 0.2406.
    const float scale = 2.0f * 100.0f * std::tan(float(M_PI) / 6.0f) / 480.0f;
    EXPECT_NEAR(transform.GetLocalScale().x, scale, 1e-6f);
    const Vector3f position = transform.GetPosition();
    EXPECT_NEAR(position.x, 101.0f, 1e-3f) << "100 along the camera's forward (+x)";
    EXPECT_NEAR(position.y, 2.0f, 1e-3f);
    EXPECT_NEAR(position.z, 3.0f, 1e-3f);
    EXPECT_EQ(static_cast<RectTransform&>(transform).GetSizeDelta(), Vector2f(640, 480));
}

TEST_F(CanvasTest, ParentResolutionSkipsADisabledCanvasAndNestsUnderTheNextOne)
{
    Canvas& root = MakeCanvas();
    Canvas& middle = MakeCanvas(&ObjectOf(root));
    Canvas& inner = MakeCanvas(&ObjectOf(middle));
    EXPECT_EQ(inner.GetParentCanvas(), &middle);

    // Disabling takes the middle canvas out of the chain without touching the objects, and its
    // child moves to the next enabled canvas above.
    middle.SetEnabled(false);
    EXPECT_EQ(inner.GetParentCanvas(), &root);
    ASSERT_EQ(root.GetChildCanvases().size(), 1u);
    EXPECT_EQ(root.GetChildCanvases()[0], &inner);
    EXPECT_EQ(GetCanvasManager().GetRootCanvases().size(), 1u) << "only the root is a root";

    inner.SetOverrideSorting(true);
    // An overriding canvas leaves its parent's child list and joins the root list, so it stands in
    // one of them and not in both.
    EXPECT_TRUE(root.GetChildCanvases().empty());
    EXPECT_EQ(GetCanvasManager().GetRootCanvases().size(), 2u) << "an overriding canvas sorts as a root";
    inner.SetSortingOrder(70000);
    EXPECT_EQ(inner.GetSortingOrder(), 4464);
}

TEST_F(CanvasTest, InheritedAlphaZeroBuildsNoBatchesAndTheCanvasOwnGroupCountsOnce)
{
    Canvas& root = MakeCanvas();
    CanvasGroup& rootGroup = Add<CanvasGroup>(ObjectOf(root));
    rootGroup.SetAlpha(0.5f);
    Canvas& nested = MakeCanvas(&ObjectOf(root));
    CanvasGroup& nestedGroup = Add<CanvasGroup>(ObjectOf(nested));
    nestedGroup.SetAlpha(0.5f);
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(nested));
    renderer.SetMesh(&MakeMesh(1));
    renderer.SetMaterialCount(1);
    // Without a material the element's count would be 0 and there would be nothing to batch.
    renderer.SetMaterial(&MakeMaterial(), 0);

    GetCanvasManager().WillRenderCanvases();
    EXPECT_FLOAT_EQ(root.GetInheritedAlpha(), 0.5f);
    // Alphas multiply down the tree: 0.5 * 0.5 = 0.25. The nested group is already in that
    // product, so the element has to stay at 1; taking it again would give 0.125.
    EXPECT_FLOAT_EQ(nested.GetInheritedAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(nested.GetRenderData().elements[0].groupAlpha, 1.0f)
        << "the group on the canvas's own object is in the canvas's alpha, not the renderer's";
    EXPECT_EQ(Built(nested).usedBatchCount, 1);

    // Zero at the root wins over the nested group: 0 * 0.5 = 0. WillRenderCanvases has to run
    // again to carry the new alpha down and rebuild the batches before they are read.
    rootGroup.SetAlpha(0.0f);
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ(Built(nested).usedBatchCount, 0) << "nothing is batched at alpha 0";
    EXPECT_TRUE(Built(nested).drawGroups.empty());
}
