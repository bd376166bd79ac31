/*
 * Checks how a renderer's bounds are brought into another object's space, using a fake renderer
 * that counts its updates. Dirty transform info has to be refreshed before the bounds are read,
 * then marked as current, so that a second query does no extra work.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/RendererLocalBounds.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using MathTest::Near;

namespace
{
class FakeRenderer : public RendererBoundsSource
{
public:
    bool dirty = false;
    int updates = 0;
    Matrix4x4f world;
    AABB bounds;
    AABB boundsAfterUpdate;

    bool IsTransformInfoDirty() const override { return dirty; }
    // Leaves the dirty flag alone; the caller has to clear it separately. The bounds change only
    // here, so reading them too early would give the old ones.
    void UpdateTransformInfo() override
    {
        ++updates;
        bounds = boundsAfterUpdate;
    }
    void ClearTransformInfoDirty() override { dirty = false; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const AABB& GetLocalBounds() const override { return bounds; }
};
} // namespace

TEST(RendererLocalAABB, MissingRendererOrEmptyBoundsGiveTheZeroBox)
{
    AABB out(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    EXPECT_FALSE(GetRendererLocalAABB(nullptr, Matrix4x4f(), out));
    EXPECT_EQ(out, AABB::zero);

    FakeRenderer renderer;
    out = AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    // Zero extent counts as empty even though the centre is not at the origin.
    renderer.bounds = AABB(Vector3f(3, 0, 0), Vector3f(0, 0, 0));
    EXPECT_FALSE(GetRendererLocalAABB(&renderer, Matrix4x4f(), out));
    EXPECT_EQ(out, AABB::zero);
}

TEST(RendererLocalAABB, RefreshesDirtyInfoAndCarriesBoundsIntoObjectSpace)
{
    FakeRenderer renderer;
    renderer.dirty = true;
    renderer.boundsAfterUpdate = AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    renderer.world.SetTranslation(Vector3f(10, 0, 0));
    Matrix4x4f worldToLocal;
    worldToLocal.SetTranslation(Vector3f(-10, 0, 0));
    worldToLocal.ApplyScale(Vector3f(2, 2, 2)); // object space is half the world's size

    AABB out;
    ASSERT_TRUE(GetRendererLocalAABB(&renderer, worldToLocal, out));
    EXPECT_EQ(renderer.updates, 1);
    EXPECT_FALSE(renderer.dirty);
    // renderer space -> world (+10) -> object (x2 about the world origin, -10).
    EXPECT_TRUE(Near(out.m_Center, Vector3f(12, 0, 0)));
    EXPECT_TRUE(Near(out.m_Extent, Vector3f(2, 4, 6)));

    // The info is no longer dirty, so the count stays at 1.
    ASSERT_TRUE(GetRendererLocalAABB(&renderer, worldToLocal, out));
    EXPECT_EQ(renderer.updates, 1);
}
