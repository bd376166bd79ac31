#pragma once
// The mesh renderers' multi-draw: from the visible renderers of one pass, runs that share a
// static batch become one multi-range draw, runs of small meshes are merged by dynamic
// batching, and everything else is drawn alone.
#include <cstdint>

#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"

class ShaderPropertySheet;

/// One sub-mesh as batching reads it from the CPU copy of the mesh.
struct BatchSubMesh
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

/// A mesh that can be batched: a drawable mesh that also shows its CPU vertex and index data.
class BatchableMesh : public DrawableMesh
{
public:
    virtual uint32_t GetBatchVertexCount() const = 0;
    /// False when the mesh keeps no CPU vertex data.
    virtual bool GetBatchVertexSource(BatchVertexSource& out) const = 0;
    virtual bool GetBatchSubMesh(int subMesh, BatchSubMesh& out) const = 0;
    /// The mesh's shared data with one more reference, or null.
    virtual ThreadSharedObject* AcquireSharedMeshData() = 0;
};

/// What the walk needs of one renderer entry.
struct BatchMeshInfo
{
    BatchableMesh* mesh = nullptr;
    DrawableMesh* additionalStreams = nullptr;
    uint32_t staticBatchIndex = 0; ///< 0: not statically batched
    const ShaderPropertySheet* properties = nullptr;
};

/// The mesh renderer's answer for one renderer; false skips the entry.
typedef bool (*BatchRendererResolver)(BaseRenderer* renderer, BatchMeshInfo& out);

void DynamicBatchMeshRenderers(const BatchRendererEntry* entries, int count, bool dynamicBatchingAllowed,
                               const ShaderChannelBindings& bindings, bool sharedProperties,
                               BatchRendererResolver resolve);
/// The same over render nodes, each with the mesh its renderer answered (none: skipped; valid
/// for the call); the node's first sub-mesh slot is drawn and kCanBatch clear draws it alone.
void DynamicBatchMeshRenderNodes(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                 const ShaderChannelBindings& bindings, const BatchMeshInfo* meshes);
/// One draw of several sub-meshes of one static batch.
void DrawStaticBatchRange(DrawableMesh& mesh, const MeshBuffers& buffers, const BatchRendererEntry* entries,
                          int count, const ShaderChannelBindings& bindings);
/// The output layout of a run: position, normal, filled colour, filled first texture coordinate,
/// the mesh's colour and texture coordinates of the run mask, tangent. Returns the stride.
uint32_t BuildDynamicBatchLayout(const BatchVertexSource& source, uint32_t runMask, uint32_t fillFlags,
                                 VertexChannelsLayout& out);
