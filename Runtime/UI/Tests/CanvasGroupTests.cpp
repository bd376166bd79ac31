// The group's alpha clamp and change notification, and the alpha product between a renderer
// and its canvas.
#include "Runtime/UI/Tests/CanvasTestFixture.h"

using namespace canvastest;

TEST_F(CanvasTest, GroupAlphaIsClampedAndAnEqualValueSendsNothing)
{
    Canvas& canvas = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
    canvas.UpdateCanvas(false);
    CanvasGroup& group = Add<CanvasGroup>(ObjectOf(renderer));
    // The second update clears whatever adding the group marked, so the flags read below come from
    // `SetAlpha` alone.
    canvas.UpdateCanvas(false);

    group.SetAlpha(1.5f);
    EXPECT_EQ(group.GetAlpha(), 1.0f);
    // Clamping turns -1 into 0, which differs from the 1 stored before, so this call counts as a
    // change and marks the renderer.
    group.SetAlpha(-1.0f);
    EXPECT_EQ(group.GetAlpha(), 0.0f);
    EXPECT_EQ(renderer.GetDirty() & kRendererGroupAlpha, kRendererGroupAlpha) << "a change notifies the renderers";
    canvas.UpdateCanvas(false);
    EXPECT_EQ(renderer.GetDirty(), 0);
    // The stored alpha is already 0 from the clamped -1, so this is an equal value although the
    // last argument passed was different.
    group.SetAlpha(0.0f);
    EXPECT_EQ(renderer.GetDirty(), 0) << "the same value sends nothing";
}

TEST_F(CanvasTest, NestedGroupsMultiplyUnlessIgnoringParentsAndDisabledOnesDoNotCount)
{
    Canvas& canvas = MakeCanvas();
    GameObject& outer = MakeObject(&ObjectOf(canvas));
    GameObject& inner = MakeObject(&outer);
    CanvasRenderer& renderer = MakeRenderer(inner);
    CanvasGroup& outerGroup = Add<CanvasGroup>(outer);
    CanvasGroup& innerGroup = Add<CanvasGroup>(inner);
    outerGroup.SetAlpha(0.5f);
    innerGroup.SetAlpha(0.5f);
    canvas.UpdateCanvas(false);
    // The element is looked up again through the slot on each call, so an update that reorders or
    // rebuilds the list cannot leave a stale index.
    const auto alphaOf = [&] { return canvas.GetRenderData().elements[size_t(renderer.GetSlot().elementIndex)].groupAlpha; };
    EXPECT_FLOAT_EQ(alphaOf(), 0.25f);

    innerGroup.SetIgnoreParentGroups(true);
    // The flag is set by hand, so this step checks the product alone: the inner 0.5 without the
    // outer 0.5.
    renderer.MarkDirty(kRendererGroupAlpha);
    canvas.UpdateCanvas(false);
    EXPECT_FLOAT_EQ(alphaOf(), 0.5f);

    innerGroup.SetIgnoreParentGroups(false);
    innerGroup.SetEnabled(false);
    canvas.UpdateCanvas(false);
    EXPECT_FLOAT_EQ(alphaOf(), 0.5f) << "disabling notifies, and a disabled group does not count";

    // The walk starts at the inner object with 1.0 and has no end transform, so it takes in both
    // groups: 1.0 * 0.5 * 0.5 = 0.25.
    Transform& start = inner.GetTransform();
    innerGroup.SetEnabled(true);
    inner.SetActive(false);
    EXPECT_FLOAT_EQ(CanvasGroup::GetAlphaBetween(&start, nullptr, 1.0f), 0.25f)
        << "an enabled group on an inactive object still counts";
}
