#pragma once
// Bounds of a renderer in the space of its own object's Transform, used when colliders, character
// controllers, joints and navigation agents size themselves to the visible object.
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

/// What the bounds query reads of a renderer; the renderer component implements it.
class RendererBoundsSource
{
public:
    /// Transform-dirty or bounds-dirty is set.
    virtual bool IsTransformInfoDirty() const = 0;
    /// Recomputes the world matrix and the local bounds.
    virtual void UpdateTransformInfo() = 0;
    virtual void ClearTransformInfoDirty() = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const AABB& GetLocalBounds() const = 0;

protected:
    ~RendererBoundsSource() = default;
};

/// The renderer's local bounds carried into the space given by worldToLocal (the object's
/// world-to-local matrix). No renderer, or empty local bounds: out = the zero box and false.
/// The object-level form finds the first Renderer-derived component and passes its Transform's
/// world-to-local matrix.
bool GetRendererLocalAABB(RendererBoundsSource* renderer, const Matrix4x4f& worldToLocal, AABB& out);
