#pragma once
// Renderer: the abstract component every drawable component derives from. It owns the
// material list, the sub-mesh indices of static batching, the sorting layer and order, the
// serialized form shared by all renderers, and its registration in the renderer scene.
// Registration is never changed on the spot: renderers queue themselves on the pending-update
// list, which culling and the render-job flush process.
//
// Index: the class (operations, BaseRenderer slots, fields) · the transfer · module functions.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/SpriteTransfer.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"

/// Renderer type codes, carried by every renderer and render node.
enum RendererType : uint8_t
{
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 4,
    kRendererParticle = 5,
    kRendererLine = 7,
};

/// ((layer value << 16) XOR 0x80000000) OR ((order + 32768) AND 0xFFFF): signed comparison
/// orders by layer value, then by order.
int32_t ComputeSortingKey(uint16_t sortingLayerValue, int16_t sortingOrder);

class Renderer : public Component, public BaseRenderer
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(Renderer, Component)

    Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode);
    ~Renderer() override;

    // ---- Object and Component ----
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    /// Also repairs a sub-mesh index list whose length differs from the material list.
    void CheckConsistency() override;
    void ResetFromContext() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivateMode) override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Renderer's own operations, in table order ----
    virtual void RendererBecameVisible();
    virtual void RendererBecameInvisible();
    virtual uint32_t GetLayer() const;
    virtual void UpdateTransformInfo();
    virtual void UpdateLocalAABB() {}
    virtual int32_t GetMaterialCount() const { return int32_t(m_Materials.size()); }
    virtual PPtr<Material> GetMaterial(int index) const { return m_Materials[size_t(index)]; }
    virtual int32_t GetSubsetIndex(int index) const
    {
        return m_SubsetIndices.empty() ? index : int32_t(m_SubsetIndices[size_t(index)]);
    }
    /// Fills an empty list with 0, 1, ... first; an index outside the list is ignored.
    virtual void SetSubsetIndex(int index, int subMesh);
    virtual void UpdateSceneRegistration();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    // ---- the BaseRenderer slots, forwarded ----
    void OnBecameVisible() final { RendererBecameVisible(); }
    void OnBecameInvisible() final { RendererBecameInvisible(); }
    uint32_t RendererLayer() const final { return GetLayer(); }
    int32_t MaterialSlotCount() const final { return GetMaterialCount(); }
    PPtr<Material> MaterialInSlot(int index) const final { return GetMaterial(index); }
    int32_t GetMeshSubset(int materialIndex) const final { return GetSubsetIndex(materialIndex); }
    int32_t StaticBatchSlot() const final { return GetStaticBatchMeshID(); }
    int32_t StaticBatchValue() const final { return GetMeshID(); }
    void RefreshCachedTransform() final { UpdateTransformInfo(); }
    void SetSceneHandle(int handle) final { m_SceneHandle = handle; }
    /// The static-batch ID of render nodes; 0 outside a static batch.
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    /// The run-time handle of the mesh drawn; 0 without one.
    virtual int32_t GetMeshID() const { return 0; }

    // ---- enabling and registration ----
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool IsDrawable() const { return m_Drawable; }
    void SetDrawable(bool drawable);
    /// True links the renderer in at the front of the pending-update list unless it is queued
    /// already; false unlinks it from whichever list holds it.
    void SetPendingUpdate(bool pending);
    bool IsPendingUpdate() const { return m_PendingNode.IsInList(); }
    bool ShouldBeInScene() const;
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }

    // ---- bounds and transform ----
    /// Marks the local bounds dirty and queues the scene node's bounds for recomputation.
    void BoundsChanged();
    /// The GameObject's Transform outside a static batch; inside one the batch root, else the
    /// module's identity transform.
    Transform& GetRenderingTransform() const;

    // ---- materials and sub-mesh indices ----
    /// Nothing when the count stays the same.
    void SetMaterialCount(int count);
    /// No bounds check: callers check the index.
    void SetMaterial(int index, PPtr<Material> material) { m_Materials[size_t(index)] = material; }
    const dynamic_array<PPtr<Material>>& GetMaterials() const { return m_Materials; }
    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    void ResizeSubsetIndices();
    /// Leaves the static batch.
    void ClearSubsetIndices();
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }

    // ---- sorting ----
    int32_t GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int32_t id) { m_SortingLayerID = id; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order) { m_SortingOrder = order; }
    uint16_t GetSortingLayerValue() const { return m_SortingLayerValue; }
    void SetSortingLayerValue(uint16_t value) { m_SortingLayerValue = value; }
    int32_t GetSortingKey() const { return int32_t(m_GlobalLayeringData); }
    void UpdateSortingKey() { m_GlobalLayeringData = uint32_t(ComputeSortingKey(m_SortingLayerValue, m_SortingOrder)); }

    // ---- custom properties ----
    /// Copy on write: a sheet shared with render nodes is replaced by a private copy first.
    ShaderPropertySheet& GetWritableCustomProperties();
    void ClearCustomProperties();

    /// The renderer's own instance of the material in the slot (see GetInstantiatedMaterial
    /// in the .cpp); grows the list when the index is past its end.
    Material* GetInstantiatedMaterial(int index, int flags = 0);

    // ---- message handlers ----
    void TransformChanged();
    void LayersChanged();

protected:
    SceneHandle m_SceneHandle = kInvalidSceneHandle;
    dynamic_array<PPtr<Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    ListNode<Renderer> m_PendingNode{this};
    bool m_Enabled = true;
    bool m_Drawable = true;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    uint16_t m_SortingLayerValue = 0;
};

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Align();
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    bool receiveShadows = m_ReceiveShadows != 0;
    transfer.Transfer(receiveShadows, "m_ReceiveShadows");
    m_ReceiveShadows = receiveShadows ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_RealtimeLightmapIndex, "m_LightmapIndexDynamic", 0x800001);
    spritetransfer::TransferAs<spritetransfer::StoredVector4>(transfer, m_LightmapScaleOffset, "m_LightmapTilingOffset", 0x800001 | 0x200000);
    spritetransfer::TransferAs<spritetransfer::StoredVector4>(transfer, m_RealtimeLightmapScaleOffset, "m_LightmapTilingOffsetDynamic",
                              0x800001 | 0x200000);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
    // Stored as a bool: any usage but 1 comes back as 0.
    bool useLightProbes = m_LightProbeUsage == 1;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    m_LightProbeUsage = useLightProbes ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
    transfer.Align();
}

/// Refreshes the registration of every queued renderer; with includeDeferred also of those
/// deferred by an earlier run. Renderers queued while it runs wait in the deferred list.
void ProcessPendingRendererUpdates(bool includeDeferred);
/// The hidden GameObject's Transform at the origin; null outside the module's life.
Transform* GetRendererIdentityTransform();
/// The bounds of the GameObject's first renderer in the GameObject's own local space: the
/// renderer's world box (refreshed first when dirty) through the Transform's world-to-local
/// matrix. False, with a zero box, without a renderer or when its local box is empty.
bool GetRendererWorldAABB(const GameObject& gameObject, AABB& bounds);

void RegisterClass_Renderer();
void InitializeClass_Renderer();
void PostInitializeClass_Renderer();
void CleanupClass_Renderer();
