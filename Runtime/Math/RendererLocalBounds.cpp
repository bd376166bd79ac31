/*
 * Refreshes a dirty renderer, then carries its local bounds through world space into the caller's
 * space.
 */
#include "Runtime/Math/RendererLocalBounds.h"

bool GetRendererLocalAABB(RendererBoundsSource* renderer, const Matrix4x4f& worldToLocal, AABB& out)
{
    if (renderer == nullptr)
    {
        out = AABB::zero;
        return false;
    }
    // Must precede both getters, or they would return outdated bounds and matrix.
    if (renderer->IsTransformInfoDirty())
    {
        renderer->UpdateTransformInfo();
        renderer->ClearTransformInfoDirty();
    }
    const AABB& local = renderer->GetLocalBounds();
    if (local.IsEmpty())
    {
        out = AABB::zero;
        return false;
    }
    out = TransformAABBByMatrix(local, worldToLocal * renderer->GetWorldMatrix());
    return true;
}
