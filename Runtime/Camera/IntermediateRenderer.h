#pragma once
// Renderers that live for one frame: immediate draw submissions with their own matrix,
// bounds, material and layer, attached to no GameObject.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ListNode.h"

class Camera;
class Mesh;
class ShaderPropertySheet;
struct VertexDeclaration;

class IntermediateRenderer : public BaseRenderer
{
public:
    static constexpr uint8_t kRendererType = 10;

    IntermediateRenderer();
    ~IntermediateRenderer() override;

    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, uint32_t layer,
                    uint8_t castShadows, uint8_t receiveShadows);

    uint32_t RendererLayer() const override { return m_Layer; }
    int32_t MaterialSlotCount() const override { return 1; }
    PPtr<Material> MaterialInSlot(int /*index*/) const override { return m_Material; }
    void RefreshCachedTransform() override {}

    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    virtual int Query() const { return 0; }
    virtual void OnMeshDeleted() = 0;
    virtual void OnMeshChanged() {}
    virtual void OnNotification() {}

    /// The link through which a mesh tells the renderers that draw it about its changes.
    ListNode<IntermediateRenderer>& GetMeshNode() { return m_MeshNode; }

protected:
    ListNode<IntermediateRenderer> m_MeshNode;
    PPtr<Material> m_Material;
    ShaderPropertySheet* m_Properties;
    uint32_t m_Layer = 0;
};

/// For each renderer linked in the list: event 1 is OnMeshChanged, event 0 OnMeshDeleted.
void NotifyIntermediateRenderers(List<IntermediateRenderer>& list, int event);

class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    struct DrawEntry
    {
        DrawBuffersRange range;
        ShaderPropertySheet* properties = nullptr;
    };

    CanvasBatchIntermediateRenderer(GfxBuffer* indexBuffer, VertexDeclaration* declaration, uint32_t vertexStride,
                                    GfxBuffer* vertexBuffer, int32_t batchSortingValue);
    ~CanvasBatchIntermediateRenderer() override;
    /// Canvas batches come from their own block pool.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    int16_t GetBatchSortingValue() const override { return static_cast<int16_t>(m_BatchSortingValue); }
    void OnMeshDeleted() override { m_Entries = dynamic_array<DrawEntry>(); }

    void AddBatchEntry(const DrawBuffersRange& range, ShaderPropertySheet* properties);
    const dynamic_array<DrawEntry>& GetEntries() const { return m_Entries; }

private:
    int32_t m_BatchSortingValue;
    GfxBuffer* m_IndexBuffer;
    uint32_t m_VertexStride;
    GfxBuffer* m_VertexBuffer;
    VertexDeclaration* m_Declaration;
    dynamic_array<DrawEntry> m_Entries;
};

/// Queues a canvas batch on the camera's draw queue, or on the renderer scene's list for every
/// camera when camera is null. layerAndCastShadows: the layer in the low 32 bits, the
/// cast-shadows mode in the high ones.
CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(
    GfxBuffer* indexBuffer, VertexDeclaration* declaration, uint32_t vertexStride, GfxBuffer* vertexBuffer,
    const Matrix4x4f& matrix, int32_t batchSortingValue, const AABB& localBounds, PPtr<Material> material,
    uint64_t layerAndCastShadows, uint8_t receiveShadows, Camera* camera);

/// Creates and destroys the canvas-batch pool; run by the start-up and clean-up registry.
void InitializeIntermediateRendererPools();
void CleanupIntermediateRendererPools();
