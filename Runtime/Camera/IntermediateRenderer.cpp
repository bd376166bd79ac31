/*
 * Builds renderers that exist for a single submission and belong to no game object. The factory
 * takes a canvas batch from a block pool, Initialize fills in its transform, bounds and material,
 * and a camera's or the scene's list then owns it. Draw ranges are added with AddBatchEntry and
 * issued by Render. The pool has to outlive the batches, as their memory belongs to it.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Utilities/MemoryPool.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
MemoryPool* s_CanvasBatchPool = nullptr;
constexpr float kTransformTypeTolerance = 0.00001f;

void InitializePoolsCallback(void*)
{
    InitializeIntermediateRendererPools();
}

void CleanupPoolsCallback(void*)
{
    CleanupIntermediateRendererPools();
}

// Before the renderer scene: its list of canvas batches goes back to the pool first.
InitCleanupRegistrar s_PoolRegistrar(&InitializePoolsCallback, &CleanupPoolsCallback, -1);
} // namespace

// Reached from the start-up registry and from operator new; whichever comes second finds the pool
// in place and does nothing.
void InitializeIntermediateRendererPools()
{
    if (!s_CanvasBatchPool)
        s_CanvasBatchPool = ORVEX_NEW(MemoryPool, kMemPoolAlloc)(true, "CanvasBatchIntermediateRenderer",
                                                                 sizeof(CanvasBatchIntermediateRenderer), 16 * 1024,
                                                                 kMemPoolAlloc, 16);
}

void CleanupIntermediateRendererPools()
{
    ORVEX_DELETE(s_CanvasBatchPool, kMemPoolAlloc);
    // Nulled so that operator delete can tell the pool is gone and a later initialization makes a
    // new one.
    s_CanvasBatchPool = nullptr;
}

IntermediateRenderer::IntermediateRenderer()
    : BaseRenderer(kRendererType), m_MeshNode(this),
      m_Properties(ORVEX_NEW(ShaderPropertySheet, kMemRenderer)(kMemRenderer))
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    // Unlinked first, so that a later mesh notification cannot reach a destroyed renderer.
    m_MeshNode.RemoveFromList();
    m_Properties->Release(kMemRenderer);
    m_IsVisibleInScene = false;
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material,
                                      uint32_t layer, uint8_t castShadows, uint8_t receiveShadows)
{
    m_Material = material;
    // GetLayerMask shifts 1 by the layer, and a shift of 32 or more is undefined for a 32-bit
    // value; layer 40 therefore becomes 0.
    m_Layer = layer < 32 ? layer : 0;
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;
    m_CachedTransform.worldMatrix = matrix;
    m_CachedTransform.transformType = ComputeTransformType(matrix, kTransformTypeTolerance);
    m_CachedTransform.localAABB = localBounds;
    m_CachedTransform.worldAABB = TransformAABBByMatrix(localBounds, matrix);
    OnBecameVisible();
    // The cached values were filled in directly and RefreshCachedTransform does nothing here, so
    // both flags are cleared.
    m_CachedTransformDirty = false;
    m_BoundsDirty = false;
}

// Events other than 0 and 1 are ignored.
void NotifyIntermediateRenderers(List<IntermediateRenderer>& list, int event)
{
    list.ForEach([event](ListNode<IntermediateRenderer>& node) {
        if (event == 1)
            node.GetData()->OnMeshChanged();
        else if (event == 0)
            node.GetData()->OnMeshDeleted();
    });
}

// Just the pointers are stored and nothing is released in the destructor, so the buffers and the
// declaration must stay valid until the last Render.
CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer(GfxBuffer* indexBuffer,
                                                                 VertexDeclaration* declaration,
                                                                 uint32_t vertexStride, GfxBuffer* vertexBuffer,
                                                                 int32_t batchSortingValue)
    : m_BatchSortingValue(batchSortingValue), m_IndexBuffer(indexBuffer), m_VertexStride(vertexStride),
      m_VertexBuffer(vertexBuffer), m_Declaration(declaration)
{
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // The base destructor unlinks too, but by then the entries are already destroyed; here the
    // object is still whole.
    m_MeshNode.RemoveFromList();
}

void* CanvasBatchIntermediateRenderer::operator new(size_t size)
{
    // Covers a batch created before the start-up callback has run.
    InitializeIntermediateRendererPools();
    return s_CanvasBatchPool->Allocate(size);
}

void CanvasBatchIntermediateRenderer::operator delete(void* block)
{
    if (s_CanvasBatchPool)
        s_CanvasBatchPool->Deallocate(block);
}

void CanvasBatchIntermediateRenderer::AddBatchEntry(const DrawBuffersRange& range, ShaderPropertySheet* properties)
{
    DrawEntry& entry = m_Entries.push_back();
    entry.range = range;
    // The sheet is kept by pointer and must live until the batch has been drawn.
    entry.properties = properties;
}

void CanvasBatchIntermediateRenderer::Render(int /*subsetIndex*/, const ChannelAssigns& /*channels*/)
{
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    stream.buffer = m_VertexBuffer;
    stream.stride = m_VertexStride;
    // Entries are drawn in the order they were added, all from the same vertex stream. One without
    // a sheet sets no properties of its own. After OnMeshDeleted the list is empty and nothing is
    // drawn.
    for (const DrawEntry& entry : m_Entries)
    {
        if (entry.properties)
            device.SetShaderPropertiesShared(*entry.properties);
        device.DrawBuffers(m_IndexBuffer, &stream, 1, &entry.range, 1, m_Declaration, nullptr);
    }
}

CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(
    GfxBuffer* indexBuffer, VertexDeclaration* declaration, uint32_t vertexStride, GfxBuffer* vertexBuffer,
    const Matrix4x4f& matrix, int32_t batchSortingValue, const AABB& localBounds, PPtr<Material> material,
    uint64_t layerAndCastShadows, uint8_t receiveShadows, Camera* camera)
{
    auto* renderer =
        new CanvasBatchIntermediateRenderer(indexBuffer, declaration, vertexStride, vertexBuffer, batchSortingValue);
    // For 0x100000005 the low half gives layer 5 and the high half cast-shadows mode 1. This must
    // precede Add, which copies the layer and the world bounds.
    renderer->Initialize(matrix, localBounds, material, static_cast<uint32_t>(layerAndCastShadows & 0xFFFFFFFFu),
                         static_cast<uint8_t>(layerAndCastShadows >> 32), receiveShadows);
    if (camera)
        camera->GetIntermediateRenderers().Add(*renderer);
    else
        GetRendererScene().GetIntermediateRenderers().Add(*renderer);
    // The list deletes the renderer, so the caller may add entries to it but must not delete it.
    return renderer;
}
