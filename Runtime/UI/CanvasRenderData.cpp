#include "Runtime/UI/CanvasRenderData.h"

#include <cmath>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/UI/CanvasBatchData.h"
#include "Runtime/UI/CanvasRenderer.h"

CanvasRenderElement::CanvasRenderElement()
    : count(0), texture(0), meshData(nullptr), materials(), alphaTexture(0), clippingEnabled(0), placeholder(0), flat(1),
      cull(0), materialsLive(0), rectA(), canvasBounds(), color(1, 1, 1, 1), groupAlpha(1), localBounds(),
      matrix(), subMeshes(), clipRect(0, 0, 0, 0), elementIndex(0)
{
}

void CanvasRenderElement::UpdateCanvasBounds()
{
    if (!localBounds.IsValid())
        canvasBounds.Init();
    else
    {
        // The box of the eight transformed corners, from the centre and the absolute matrix.
        const Vector3f center = matrix.MultiplyPoint3(localBounds.GetCenter());
        const Vector3f extent = localBounds.GetExtent();
        Vector3f reach;
        for (int r = 0; r < 3; ++r)
            reach[r] = std::fabs(matrix.Get(r, 0)) * extent.x + std::fabs(matrix.Get(r, 1)) * extent.y +
                       std::fabs(matrix.Get(r, 2)) * extent.z;
        canvasBounds = MinMaxAABB(center - reach, center + reach);
    }
    rectA[0] = canvasBounds.m_Min.x;
    rectA[1] = canvasBounds.m_Min.y;
    rectA[2] = -canvasBounds.m_Max.x;
    rectA[3] = -canvasBounds.m_Max.y;
    flat = std::fabs(canvasBounds.m_Min.z) <= 0.001f && std::fabs(canvasBounds.m_Max.z) <= 0.001f;
}

void CanvasRenderElement::SetMeshData(SharedMeshData* data)
{
    if (data)
        data->Retain();
    if (meshData)
        meshData->Release(kMemVertexData);
    meshData = data;
}

void CanvasRenderElement::SetMeshData(SharedMeshData* data, MeshReferenceRuns& references)
{
    if (data == meshData)
        return;
    if (data)
        references.Retain(data);
    if (meshData)
        references.Release(meshData);
    meshData = data;
}

namespace
{
/// A run stops well before its count could overflow.
constexpr int kMaxReferenceRun = 1 << 30;
} // namespace

void MeshReferenceRuns::Retain(SharedMeshData* data)
{
    if (data != m_Retained || m_RetainCount == kMaxReferenceRun)
    {
        FlushRetained();
        m_Retained = data;
    }
    ++m_RetainCount;
}

SharedMeshData* MeshReferenceRuns::Acquire(Mesh& mesh)
{
    if (m_Retained && &mesh.GetSharedMeshData() == m_Retained && m_RetainCount < kMaxReferenceRun)
    {
        ++m_RetainCount;
        return m_Retained;
    }
    FlushRetained();
    m_Retained = mesh.AcquireSharedMeshData();
    return m_Retained;
}

void MeshReferenceRuns::Release(SharedMeshData* data)
{
    if (data != m_Released || m_ReleaseCount == kMaxReferenceRun)
    {
        FlushReleased();
        m_Released = data;
    }
    ++m_ReleaseCount;
}

void MeshReferenceRuns::FlushRetained()
{
    if (m_Retained && m_RetainCount > 0)
        m_Retained->Retain(m_RetainCount);
    m_Retained = nullptr;
    m_RetainCount = 0;
}

void MeshReferenceRuns::FlushReleased()
{
    // A data released here may be one still waiting for its retains.
    FlushRetained();
    if (m_Released && m_ReleaseCount > 0)
        m_Released->Release(kMemVertexData, m_ReleaseCount);
    m_Released = nullptr;
    m_ReleaseCount = 0;
}

void MeshReferenceRuns::Flush()
{
    FlushRetained();
    FlushReleased();
}

void CanvasRenderData::WaitForReaders()
{
    if (batchData && batchData->batchJob.IsValid())
        WaitForJobGroup(batchData->batchJob);
}

void CanvasRenderData::Reset()
{
    WaitForReaders();
    for (CanvasRendererState& state : states)
        if (state.renderer)
            state.renderer->TakeStateBack(state);
    for (CanvasRendererSlot* slot : slots)
        if (slot && slot->renderData == this)
            slot->Reset();
    for (CanvasRenderElement& element : elements)
        element.SetMeshData(nullptr);
    slots.clear();
    states.clear();
    pendingSlots.clear();
    elements.clear();
    vertexTotal = 0;
    indexTotal = 0;
}

void CanvasRenderData::ResetAndFree()
{
    Reset();
    slots = dynamic_array<CanvasRendererSlot*>();
    states = dynamic_array<CanvasRendererState>();
    pendingSlots = dynamic_array<int32_t>();
    elements = dynamic_array<CanvasRenderElement>();
}
