#pragma once
// The flat element list of one canvas: renderer slots, render elements in hierarchy order,
// the vertex and index totals, and the canvas's dirty bits.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

struct CanvasRenderData;
struct CanvasBatchData;
class CanvasRenderer;
namespace Orvex
{
class GameObject;
}
using Orvex::GameObject;

/// Dirty bits of a canvas's render data.
enum CanvasRenderDataDirty : uint16_t
{
    kCanvasBatchesDirty = 2,     ///< batches must be rebuilt
    kCanvasElementListDirty = 4, ///< element list must be rebuilt
};

/// An element a renderer slot owns is at most this many sub-meshes and materials wide.
constexpr int kMaxCanvasSubMeshes = 8;

/// Reference changes on shared mesh data gathered while the same data repeats, each run
/// applied as one atomic step: a canvas's elements mostly share a few meshes, and an atomic
/// step per element costs more than the rest of its update. Only for changes whose data is
/// held by someone else until the flush; retains are applied before releases.
class MeshReferenceRuns
{
public:
    MeshReferenceRuns() = default;
    MeshReferenceRuns(const MeshReferenceRuns&) = delete;
    MeshReferenceRuns& operator=(const MeshReferenceRuns&) = delete;
    ~MeshReferenceRuns() { Flush(); }

    void Retain(SharedMeshData* data);
    /// Inline while the run goes on: a frame's setters release one after another.
    void Release(SharedMeshData* data)
    {
        if (data == m_Released && m_ReleaseCount < kMaxRun)
            ++m_ReleaseCount;
        else
            StartReleaseRun(data);
    }
    /// A reference to the mesh's current data for a holder nobody else keeps alive: the first
    /// of a run is taken at once, so the data outlives the run whoever lets it go meanwhile,
    /// and reads as shared to the mesh's copy-on-write; the rest of the run is counted. Only
    /// sound while every release of such a holder's reference comes through these runs or
    /// after a flush.
    SharedMeshData* Acquire(Mesh& mesh);
    void Flush();

private:
    /// A run stops well before its count could overflow.
    static constexpr int kMaxRun = 1 << 30;

    void StartReleaseRun(SharedMeshData* data);
    void FlushRetained();
    void FlushReleased();

    SharedMeshData* m_Retained = nullptr;
    int m_RetainCount = 0;
    SharedMeshData* m_Released = nullptr;
    int m_ReleaseCount = 0;
};

/// A renderer's hold on one element of a canvas's list.
struct CanvasRendererSlot
{
    CanvasRenderData* renderData = nullptr;
    int32_t elementIndex = -1;
    int32_t slotIndex = -1;
    int32_t drawOrder = -1;

    bool IsAttached() const { return renderData != nullptr; }
    void Reset() { *this = CanvasRendererSlot(); }
};

/// What a renderer's setters and its sync share. While the renderer's normal slot is attached
/// it lives in the canvas's array at the slot's index, so a frame's setters and the sync walk
/// one array in slot order instead of renderers scattered in memory; detached, the renderer
/// keeps it itself.
struct CanvasRendererState
{
    CanvasRenderer* renderer = nullptr; ///< null for a pop slot's entry or a detached one
    GameObject* gameObject = nullptr;
    int32_t elementIndex = -1; ///< of the normal slot
    uint16_t dirty = 0;
    uint8_t cull = 0;
    uint8_t clippingEnabled = 0;
    uint8_t hasPopInstruction = 0;
    uint8_t alphaTexture = 0;
    uint8_t materialCount = 0; ///< the material list's size up to kMaxCanvasSubMeshes
    uint8_t pending = 0;       ///< in the canvas's pending slot list
    uint8_t popAttached = 0;   ///< the pop slot is attached too
    /// The renderer's canvas is the one whose array holds this state: only then do its setters
    /// queue it, without reading the renderer's canvas.
    uint8_t canvasHolds = 0;
    int32_t vertexContribution = 0;
    int32_t indexContribution = 0;
    int32_t texture = 0;
    uint32_t subMeshCount = 0; ///< every sub-mesh of the mesh; the first is kept here, the rest by the renderer
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    SharedMeshData* meshData = nullptr; ///< the renderer's own reference
    MinMaxAABB localBounds;
    SubMesh firstSubMesh;
};

struct CanvasRenderElement
{
    CanvasRenderElement();

    // Ordered by who reads them: the batch records' tests first, then what the geometry items
    // copy and the sync writes, the sub-meshes, and last what is read only now and then. Each
    // pass over thousands of elements then touches few of an element's cache lines.
    int32_t count;
    int32_t texture;
    SharedMeshData* meshData; ///< one reference of its own
    int32_t materials[kMaxCanvasSubMeshes];
    uint8_t alphaTexture;
    uint8_t clippingEnabled;
    uint8_t placeholder;
    uint8_t flat;
    uint8_t cull;
    uint8_t materialsLive; ///< bit k: material k resolved to a live object when last synced
    float rectA[4]; ///< (min x, min y, -max x, -max y) of the canvas bounds
    MinMaxAABB canvasBounds;
    ColorRGBAf color;
    float groupAlpha;
    MinMaxAABB localBounds;
    Matrix4x4f matrix;
    SubMesh subMeshes[kMaxCanvasSubMeshes];
    Rectf clipRect;
    int32_t elementIndex;

    /// Hints to the cache the lines a renderer's sync writes: from the start through the
    /// first sub-mesh.
    void PrefetchSynced() const
    {
        const char* first = reinterpret_cast<const char*>(this);
        const char* last = reinterpret_cast<const char*>(&subMeshes[1]) - 1;
        for (const char* p = first; p < last; p += 64)
            __builtin_prefetch(p, 1);
        __builtin_prefetch(last, 1);
    }
    /// Canvas bounds, rectangle A and the flat flag from the local bounds and the matrix.
    void UpdateCanvasBounds();
    /// The same from bounds equal to the local bounds, read where they were not just written:
    /// the wide reads of the element's copy, just after the copy's narrower writes, could not be
    /// served from those writes and would wait for the element's line.
    void UpdateCanvasBounds(const MinMaxAABB& local);
    void SetMeshData(SharedMeshData* data);
    /// The same, its reference steps gathered into the runs.
    void SetMeshData(SharedMeshData* data, MeshReferenceRuns& references);
};

struct CanvasRenderData
{
    /// The batches built from these elements: their jobs read the elements until done.
    CanvasBatchData* batchData = nullptr;
    Matrix4x4f canvasMatrix;
    dynamic_array<CanvasRendererSlot*> slots;
    /// By slot index, beside the slots.
    dynamic_array<CanvasRendererState> states;
    /// The slot indices whose renderers have changes to sync.
    dynamic_array<int32_t> pendingSlots;
    dynamic_array<CanvasRenderElement> elements;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t dirty = 0;

    void SetDirty(uint16_t bits) { dirty = uint16_t(dirty | bits); }
    void ClearDirty(uint16_t bits) { dirty = uint16_t(dirty & ~bits); }
    bool IsDirty(uint16_t bits) const { return (dirty & bits) != 0; }

    /// Waits until no batch job reads the elements; every writer of the elements calls it.
    void WaitForReaders();
    /// Detaches the slots still pointing here (their renderers take their states back) and
    /// releases every element's mesh reference; the lists empty (keeping their memory) and the
    /// totals become 0.
    void Reset();
    /// Reset, and the arrays give their memory back.
    void ResetAndFree();
};
