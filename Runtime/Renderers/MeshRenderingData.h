#pragma once
// What a mesh render node carries: references on the mesh's shared CPU data and device
// buffers (and those of the additional-streams mesh), so that drawing and batching never
// touch the Mesh itself, which may be edited or destroyed meanwhile.
#include <cstdint>

#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"

class SharedMeshData;
class SharedMeshRenderingData;
class ShaderChannelBindings;

struct MeshRenderingData
{
    enum BufferFlags
    {
        /// Neither default-value streams nor a declaration: the caller completes the record.
        kNoDefaultStreams = 1 << 0,
    };

    /// Each pointer holds one reference, given back by Release.
    SharedMeshData* sharedMeshData = nullptr;
    SharedMeshData* additionalSharedMeshData = nullptr;
    SharedMeshRenderingData* sharedRenderingData = nullptr;
    SharedMeshRenderingData* additionalRenderingData = nullptr;
    int32_t rendererInstanceID = 0;
    /// Set by skinned renderers: drawn as stream 0 in place of the mesh's.
    VertexStreamSource replacementFirstStream;

    /// The buffers for a draw of the requested channels; false (and an empty record) without
    /// a vertex format or vertices. With flags 0 the record is started afresh, else extended.
    bool GetMeshBuffers(uint32_t requestedChannels, MeshBuffers& out, int flags) const;
    int GetSubMeshCount() const;
    /// The range of the sub-mesh, clamped to the last one; strips or quads as triangles.
    DrawBuffersRange GetSubMeshRange(int subMeshIndex, bool tessellation) const;
    void Release();
};

/// The mesh renderer's node callbacks: one node's sub-mesh, several nodes through dynamic
/// batching, and the release of the node's references.
void DrawMeshRenderingNode(RenderNodeQueue& queue, int nodeIndex, const ShaderChannelBindings& bindings,
                           int subMeshIndex);
void DynamicBatchMeshRenderingNodes(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                    const ShaderChannelBindings& bindings);
void ReleaseMeshRenderingNode(RenderNodeQueue& queue, int nodeIndex);
