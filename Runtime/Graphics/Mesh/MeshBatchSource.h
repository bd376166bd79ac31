#pragma once
// A mesh as dynamic batching reads it: its buffers for drawing alone, its first vertex stream
// and its sub-meshes' CPU indices for merging.
#include "Runtime/GfxDevice/MeshBatching.h"

class Mesh;

class MeshBatchSource : public BatchableMesh
{
public:
    explicit MeshBatchSource(Mesh& mesh) : m_Mesh(&mesh) {}

    Mesh& GetMesh() const { return *m_Mesh; }

    bool GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawableMesh* additionalStreams, bool append) override;
    DrawBuffersRange GetSubMeshForDrawing(int subMesh, bool tessellation) const override;
    int GetSubMeshCount() const override;
    uint32_t GetBatchVertexCount() const override;
    bool GetBatchVertexSource(BatchVertexSource& out) const override;
    bool GetBatchSubMesh(int index, BatchSubMesh& out) const override;
    ThreadSharedObject* AcquireSharedMeshData() override;

private:
    Mesh* m_Mesh;
};
