#pragma once
// What culling and the render loops see of anything drawable: cached transform and bounds,
// lightmap placement, shadow and probe switches, and the operations that draw it.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"

class ShaderPropertySheet;
namespace Orvex
{
class Material;
class Transform;
}
using Orvex::Material;
using Orvex::Transform;
class RenderNodeQueue;
class ThreadSharedObject;
class ShaderChannelBindings;
/// The shader channel description a renderer draws with.
using ChannelAssigns = ShaderChannelBindings;

/// What render nodes ask of the material code, which fills these entries; while an entry is
/// empty every slot reads as empty and takes no reference.
struct RenderNodeMaterialHooks
{
    /// The material's shared data with one more reference, and its shader's value of the tag
    /// (-1 without it); null when the reference resolves to no material.
    ThreadSharedObject* (*acquireMaterial)(PPtr<Material> material, int shaderTagID, int32_t& tagValue) = nullptr;
    /// The default material's shared data with one more reference.
    ThreadSharedObject* (*acquireDefaultMaterial)() = nullptr;
    /// Whether the material of a slot (the default material for a null reference) is opaque
    /// (queue at most 2500) with a pass of the deferred rendering path; while unset none is.
    bool (*isDrawnByDeferredPass)(PPtr<Material> material, int renderingPath) = nullptr;
};
RenderNodeMaterialHooks& GetRenderNodeMaterialHooks();

struct CachedTransformData
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType = 0;
};

class BaseRenderer
{
public:
    explicit BaseRenderer(uint8_t rendererType);
    virtual ~BaseRenderer();

    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    virtual int AddAsRenderNode(RenderNodeQueue& queue, int rendererTypeValue, int sceneIndex, int shaderTagID)
    {
        return AddRenderNode(queue, rendererTypeValue, sceneIndex, shaderTagID);
    }
    virtual bool CanBatch() const { return false; }
    /// Draws a run of the batch renderer's instances added from renderers directly.
    virtual void RenderBatch(const void* /*batch*/, int /*count*/, const void* /*channels*/) {}
    /// Draws several of this renderer type's nodes of the queue together.
    virtual void RenderMultiple(RenderNodeQueue& /*queue*/, const int* /*nodeIndices*/, int /*count*/,
                                const ChannelAssigns& /*channels*/)
    {
    }
    virtual void OnBecameVisible() { m_IsVisibleInScene = true; }
    virtual void OnBecameInvisible() { m_IsVisibleInScene = false; }
    virtual uint32_t RendererLayer() const = 0;
    virtual float GetSortingDepthOffset() const { return 0.0f; }
    virtual int32_t MaterialSlotCount() const = 0;
    virtual PPtr<Material> MaterialInSlot(int index) const = 0;
    virtual int32_t GetMeshSubset(int materialIndex) const { return materialIndex; }
    virtual int32_t StaticBatchSlot() const { return 0; }
    virtual int32_t StaticBatchValue() const { return 0; }
    virtual int16_t GetBatchSortingValue() const { return 0; }
    virtual void RefreshCachedTransform() = 0;
    /// Told by the renderer scene whenever this renderer's slot moves; renderers that keep
    /// their handle store it here.
    virtual void SetSceneHandle(int /*handle*/) {}

    /// Recomputes the cached transform first when either dirty mark is set.
    const AABB& GetWorldAABB();
    void RefreshIfDirty();

    /// Snapshots this renderer into a new node of the queue; returns the node's index.
    int AddRenderNode(RenderNodeQueue& queue, int rendererTypeValue, int sceneIndex, int shaderTagID);


    uint8_t GetRendererType() const { return m_RendererType; }
    bool IsVisibleInScene() const { return m_IsVisibleInScene; }
    const CachedTransformData& GetCachedTransform() const { return m_CachedTransform; }
    void SetTransformDirty() { m_CachedTransformDirty = true; }
    void SetBoundsDirty() { m_BoundsDirty = true; }
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }

    Vector4f m_LightmapScaleOffset;
    Vector4f m_RealtimeLightmapScaleOffset;
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_RealtimeLightmapIndex = 0xFFFF;
    uint8_t m_RendererType;
    uint8_t m_CastShadows = 1;
    uint8_t m_ReceiveShadows = 1;
    bool m_IsVisibleInScene = false;
    int32_t m_ReflectionProbeUsage = 0;
    bool m_CachedTransformDirty = true;
    bool m_BoundsDirty = true;
    CachedTransformData m_CachedTransform;
    ShaderPropertySheet* m_CustomProperties = nullptr;
    uint32_t m_GlobalLayeringData = 0x80008000u;
    int32_t m_LightProbeUsage = 0;
    int32_t m_LightProbeHint = -1;
    PPtr<Transform> m_ProbeAnchor;
};
