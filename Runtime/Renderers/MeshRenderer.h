#pragma once
// MeshRenderer: draws the Mesh its GameObject's MeshFilter names, one sub-mesh per material
// slot, optionally with a second mesh supplying extra vertex channels. It caches the
// resolved mesh, listens to it as one of its users, and turns into render nodes that carry
// references on the mesh's shared data.
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;

class MeshRenderer : public Renderer
{
    ORVEX_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)

    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;

    /// The Renderer part, then "m_AdditionalVertexStreams" (1).
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- drawing ----
    void UpdateLocalAABB() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    /// -1 without a mesh.
    int AddAsRenderNode(RenderNodeQueue& queue, int rendererTypeValue, int sceneIndex, int shaderTagID) override;
    bool CanBatch() const override { return true; }
    /// A run of the batch renderer: each instance drawn with its own matrix.
    void RenderBatch(const void* batch, int count, const void* channels) override;
    void RenderMultiple(RenderNodeQueue& queue, const int* nodeIndices, int count, const ChannelAssigns& channels);
    int32_t GetStaticBatchMeshID() const override;
    int32_t GetMeshID() const override;

    // ---- the mesh ----
    void SetMeshReference(PPtr<Mesh> mesh);
    PPtr<Mesh> GetMeshReference() const { return m_MeshReference; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    /// Null when the reference does not resolve to a mesh.
    Mesh* GetAdditionalVertexStreams() const;
    void SetAdditionalVertexStreams(PPtr<Mesh> mesh) { m_AdditionalVertexStreams = mesh; }
    /// Re-resolves the reference; a changed mesh takes the renderer out of any static batch.
    void UpdateCachedMesh();

    // ---- message handlers ----
    void MeshChanged();
    void MeshDeleted();

private:
    ListNode<Object> m_MeshUserNode{this};
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_MeshReference;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

template <class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", 1);
}

void RegisterClass_MeshRenderer();
void InitializeClass_MeshRenderer();
void CleanupClass_MeshRenderer();
