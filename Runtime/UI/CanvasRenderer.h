#pragma once
// CanvasRenderer: how a UI graphic hands its mesh, materials, texture, colour, clipping and
// cull flag to its canvas. It draws nothing: setters record what changed in a dirty word and
// queue the renderer with the canvas manager; the canvas's update copies the changes into the
// renderer's elements of the canvas's list. While attached, what the setters and the sync
// share lives in the canvas's state array, not in the renderer.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/UI/CanvasRenderData.h"

class Canvas;
namespace Orvex
{
class Material;
}
using Orvex::Material;
class Mesh;
class Texture;

/// Dirty-word bits; the sync applies them in the order of SyncDirtyState.
enum CanvasRendererDirty : uint16_t
{
    kRendererCanvasBounds = 0x001,
    kRendererMatrix = 0x002,
    kRendererLocalBounds = 0x004,
    kRendererMaterials = 0x008,
    kRendererClipping = 0x010,
    kRendererMeshData = 0x020,
    kRendererColor = 0x040,
    kRendererGroupAlpha = 0x080,
    kRendererIndex = 0x100,
    kRendererCull = 0x200,
    kRendererSyncInactive = 0x400, ///< applied even while the GameObject is inactive
    kRendererRebatch = 0x800,      ///< the changes need new batches
    kRendererAll = 0xBFF,
};

class CanvasRenderer : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS(CanvasRenderer, Component)

    CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;

    /// Only the Component fields.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- what the graphic sets ----
    /// By value, so the colour comes in registers: a colour the caller has just built would
    /// otherwise be read back from its two stored halves, and such a read waits until every
    /// store before it, the last renderer's included, has reached the cache.
    void SetColor(ColorRGBAf color);
    const ColorRGBAf& GetColor() const { return State().color; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool GetRectClippingEnabled() const { return State().clippingEnabled != 0; }
    const Rectf& GetClipRect() const { return m_ClipRect; }
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return State().hasPopInstruction != 0; }
    int GetMaterialCount() const { return int(m_Materials.size()); }
    void SetMaterialCount(int count);
    void SetMaterial(Material* material, int index);
    int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
    void SetPopMaterialCount(int count);
    void SetPopMaterial(Material* material, int index);
    void SetTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool GetCull() const { return State().cull != 0; }
    void SetCull(bool cull);
    /// The normal slot's draw order; -1 while detached.
    int GetAbsoluteDepth() const { return m_Slot.IsAttached() ? m_Slot.drawOrder : -1; }
    bool HasMoved() const { return (State().dirty & (kRendererCanvasBounds | kRendererMatrix | kRendererLocalBounds |
                                                     kRendererSyncInactive)) != 0; }

    // ---- the canvas side ----
    /// Takes the pop slot or the normal slot in the canvas's list with a new element; the
    /// normal slot carries the renderer's state into the canvas's array.
    void AttachToCanvas(Canvas& canvas, bool pop);
    void DetachSlot(CanvasRendererSlot& slot);
    /// Copies the state back from the canvas's array; the slot itself is left to the caller.
    void TakeStateBack(CanvasRendererState& state);
    /// Writes one state's pending changes into its slots' elements, reading the renderer only
    /// for what the state does not hold; the elements' mesh references change through the
    /// runs, which the caller flushes.
    static void SyncDirtyState(CanvasRenderData& data, CanvasRendererState& state, MeshReferenceRuns& references);
    /// Finds the canvas after a parent change; true when the renderer still needs marking.
    bool ResolveCanvas();
    void OnTransformChanged(uint32_t changeBits);
    void OnCanvasHierarchyChanged();
    void SetCanvasMoved() { m_CanvasMoved = 1; }

    Canvas* GetCanvas() const { return m_Canvas; }
    uint16_t GetDirty() const { return State().dirty; }
    const CanvasRendererSlot& GetSlot() const { return m_Slot; }
    const CanvasRendererSlot& GetPopSlot() const { return m_PopSlot; }
    int GetVertexContribution() const { return State().vertexContribution; }
    int GetIndexContribution() const { return State().indexContribution; }
    SharedMeshData* GetMeshData() const { return State().meshData; }
    int GetSubMeshCount() const { return int(State().subMeshCount); }

    /// Hints to the cache ahead of a rect mask's pass: the slot that finds the shared state
    /// and the clip rectangle.
    void PrefetchForClipping() const
    {
        __builtin_prefetch(&m_Slot);
        __builtin_prefetch(&m_ClipRect, 1);
    }

    /// Marks the bits and queues the renderer with its canvas; nothing without a canvas.
    void MarkDirty(uint16_t bits);

private:
    friend class CanvasManager;
    CanvasRendererState& State()
    {
        return m_Slot.renderData ? m_Slot.renderData->states[size_t(m_Slot.slotIndex)] : m_Own;
    }
    const CanvasRendererState& State() const { return const_cast<CanvasRenderer*>(this)->State(); }
    /// MarkDirty on the state a setter has already found.
    void MarkStateDirty(CanvasRendererState& state, uint16_t bits);
    void SetMaterialInList(dynamic_array<int32_t>& list, Material* material, int index);
    void SetListCount(dynamic_array<int32_t>& list, int count);
    static void UpdateContributions(CanvasRenderData& data, CanvasRendererState& state);
    static void SyncElement(CanvasRenderData& data, int32_t elementIndex, bool pop, const CanvasRendererState& state,
                            MeshReferenceRuns& references);
    static const SubMesh& SubMeshAt(const CanvasRendererState& state, size_t index);
    void ReleaseMesh(CanvasRendererState& state);
    /// The manager's runs for this renderer's own references; null while detached.
    MeshReferenceRuns* AttachedReferences() const;
    void ReleaseMeshData(SharedMeshData* data);

    // The slot first: a setter reads it to find the state and touches nothing else of the
    // renderer that the next ones need.
    CanvasRendererSlot m_Slot;
    Canvas* m_Canvas;
    uint8_t m_CanvasMoved;
    dynamic_array<SubMesh> m_ExtraSubMeshes; ///< the mesh's sub-meshes after the first; empty unless the count is above one
    CanvasRendererSlot m_PopSlot;
    CanvasRendererState m_Own; ///< the state while the normal slot is detached
    // Read only when their own bits are dirty.
    Rectf m_ClipRect;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
};

/// Marks the element-list bit of the canvas and of each canvas above it while the canvas
/// just marked holds no elements.
void MarkElementListDirtyUpwards(Canvas* canvas);

void RegisterClass_CanvasRenderer();
/// Registers the transform, group and hierarchy message handlers.
void InitializeClass_CanvasRenderer();
void CleanupClass_CanvasRenderer();
