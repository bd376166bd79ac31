/*
 * Computes a render element's box on the canvas and keeps the reference counts of shared mesh data
 * in step with the elements and renderers that hold it. Each element owns one reference, taken and
 * dropped either directly or through MeshReferenceRuns, which counts repeats on the same data and
 * applies them together at a flush. Tearing a canvas's list down first waits for the batch jobs,
 * then hands states back to their renderers, then drops the elements' references, and clears the
 * arrays last.
 */
#include "Runtime/UI/CanvasRenderData.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/UI/CanvasBatchData.h"
#include "Runtime/UI/CanvasRenderer.h"

CanvasRenderElement::CanvasRenderElement()
    : count(0), texture(0), meshData(nullptr), materials(), alphaTexture(0), clippingEnabled(0), placeholder(0), flat(1),
      cull(0), materialsLive(0), rectA(), canvasBounds(), color(1, 1, 1, 1), groupAlpha(1), localBounds(),
      matrix(), subMeshes(), clipRect(0, 0, 0, 0), elementIndex(0)
{
}

namespace
{
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneBits __attribute__((vector_size(16)));

// The copy allows any alignment, but sixteen bytes are read, so four floats must be readable from
// p on.
Lanes LoadLanes(const float* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Clears the sign bit of each lane, so -2.5 becomes 2.5 without a branch.
Lanes AbsLanes(Lanes v)
{
    LaneBits bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= 0x7FFFFFFF;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
} // namespace

void CanvasRenderElement::UpdateCanvasBounds() { UpdateCanvasBounds(localBounds); }

void CanvasRenderElement::UpdateCanvasBounds(const MinMaxAABB& local)
{
    if (local.IsValid())
    {
        // The box of the eight transformed corners, from the centre and the absolute matrix, a
        // column to a vector: each lane adds its products in the order the scalar rows would
        // (x, y, z, then the translation), so the box is the same to the bit.
        static_assert(sizeof(MinMaxAABB) == 6 * sizeof(float), "the box is six floats");
        // The second load starts at the minimum's z so as to end exactly on the sixth float;
        // loading from the maximum's x would read past the box. The shuffle then moves the maximum
        // into lanes 0 to 2.
        const Lanes low = LoadLanes(&local.m_Min.x), last = LoadLanes(&local.m_Min.z);
        const Lanes high = __builtin_shufflevector(last, last, 1, 2, 3, 3);
        const Lanes center = (high + low) * 0.5f, extent = (high - low) * 0.5f;
        const float* m = matrix.GetPtr();
        const Lanes c0 = LoadLanes(m), c1 = LoadLanes(m + 4), c2 = LoadLanes(m + 8), c3 = LoadLanes(m + 12);
        // With x from 0 to 2, a scale of 3 and a translation of 10, the centre 1 moves to 13 and
        // the extent 1 reaches 3, giving 10 to 16.
        const Lanes moved = c0 * center[0] + c1 * center[1] + c2 * center[2] + c3;
        const Lanes reach = AbsLanes(c0) * extent[0] + AbsLanes(c1) * extent[1] + AbsLanes(c2) * extent[2];
        const Lanes min = moved - reach, max = moved + reach;
        // The minimum's spare lane lands on the maximum's x, written next.
        char* box = reinterpret_cast<char*>(&canvasBounds);
        std::memcpy(box, &min, sizeof min);
        // Three floats, not four: a full vector here would write past the end of the box.
        std::memcpy(box + 3 * sizeof(float), &max, 3 * sizeof(float));
        // A box from (0, 0) to (4, 2) gives (0, 0, -4, -2).
        const Lanes rect = __builtin_shufflevector(min, -max, 0, 1, 4, 5);
        std::memcpy(rectA, &rect, sizeof rectA);
        flat = std::fabs(min[2]) <= 0.001f && std::fabs(max[2]) <= 0.001f;
        return;
    }
    canvasBounds.Init();
    rectA[0] = canvasBounds.m_Min.x;
    rectA[1] = canvasBounds.m_Min.y;
    rectA[2] = -canvasBounds.m_Max.x;
    rectA[3] = -canvasBounds.m_Max.y;
    flat = std::fabs(canvasBounds.m_Min.z) <= 0.001f && std::fabs(canvasBounds.m_Max.z) <= 0.001f;
}

// Retaining before releasing lets the same data be set again: a count of one goes to two and back,
// not through zero.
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

void MeshReferenceRuns::Retain(SharedMeshData* data)
{
    if (data != m_Retained || m_RetainCount == kMaxRun)
    {
        FlushRetained();
        m_Retained = data;
    }
    ++m_RetainCount;
}

// The reference that opens a run is real and leaves the count at 0. Three calls for one mesh thus
// take one reference at once and a Retain(2) at the flush.
SharedMeshData* MeshReferenceRuns::Acquire(Mesh& mesh)
{
    if (m_Retained && &mesh.GetSharedMeshData() == m_Retained && m_RetainCount < kMaxRun)
    {
        ++m_RetainCount;
        return m_Retained;
    }
    FlushRetained();
    m_Retained = mesh.AcquireSharedMeshData();
    return m_Retained;
}

void MeshReferenceRuns::StartReleaseRun(SharedMeshData* data)
{
    FlushReleased();
    m_Released = data;
    m_ReleaseCount = 1;
}

void MeshReferenceRuns::FlushRetained()
{
    // A run opened by Acquire and not continued has data but a count of 0, and owes nothing.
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
    // States go back before the arrays are cleared, since they hold the renderers' mesh references
    // and setter values. Pop entries have no renderer and are skipped.
    for (CanvasRendererState& state : states)
        if (state.renderer)
            state.renderer->TakeStateBack(state);
    // A renderer may have attached to another canvas since; its slot then points there and must
    // keep its indices.
    for (CanvasRendererSlot* slot : slots)
        if (slot && slot->renderData == this)
            slot->Reset();
    // The elements hold plain pointers and have no destructor to release them, so clearing the
    // array alone would leak the references.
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
