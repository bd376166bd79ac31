#pragma once
// CanvasRenderer: how a UI graphic hands its mesh, materials, texture, colour, clipping and
// cull flag to its canvas. It draws nothing: setters record what changed in a dirty word and
// queue the renderer with the canvas manager; the canvas's update copies the changes into the
// renderer's elements of the canvas's list.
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
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool GetRectClippingEnabled() const { return m_ClippingEnabled != 0; }
    const Rectf& GetClipRect() const { return m_ClipRect; }
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction != 0; }
    int GetMaterialCount() const { return int(m_Materials.size()); }
    void SetMaterialCount(int count);
    void SetMaterial(Material* material, int index);
    int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
    void SetPopMaterialCount(int count);
    void SetPopMaterial(Material* material, int index);
    void SetTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool GetCull() const { return m_Cull != 0; }
    void SetCull(bool cull);
    /// The normal slot's draw order; -1 while detached.
    int GetAbsoluteDepth() const { return m_Slot.IsAttached() ? m_Slot.drawOrder : -1; }
    bool HasMoved() const { return (m_Dirty & (kRendererCanvasBounds | kRendererMatrix | kRendererLocalBounds |
                                               kRendererSyncInactive)) != 0; }

    // ---- the canvas side ----
    /// Takes the pop slot or the normal slot in the canvas's list with a new element.
    void AttachToCanvas(Canvas& canvas, bool pop);
    void DetachSlot(CanvasRendererSlot& slot);
    /// Writes the pending changes into the attached slots' elements; the elements' mesh
    /// references change through the runs, which the caller flushes.
    void SyncDirtyState(MeshReferenceRuns& references);
    /// Finds the canvas after a parent change; true when the renderer still needs marking.
    bool ResolveCanvas();
    void OnTransformChanged(uint32_t changeBits);
    void OnCanvasHierarchyChanged();
    void SetCanvasMoved() { m_CanvasMoved = 1; }

    Canvas* GetCanvas() const { return m_Canvas; }
    uint16_t GetDirty() const { return m_Dirty; }
    const CanvasRendererSlot& GetSlot() const { return m_Slot; }
    const CanvasRendererSlot& GetPopSlot() const { return m_PopSlot; }
    int GetVertexContribution() const { return m_VertexContribution; }
    int GetIndexContribution() const { return m_IndexContribution; }
    SharedMeshData* GetMeshData() const { return m_MeshData; }
    int GetSubMeshCount() const { return int(m_SubMeshes.size()); }

    /// Hints to the cache, a few renderers ahead of the sync: the renderer itself, then its
    /// game object and the parts of its normal slot's element the sync writes.
    void PrefetchSelf() const
    {
        // From the game-object pointer, the last field of Component, up to the pop slot's
        // canvas, which tells whether it is attached: what lies outside is read only when it
        // changed.
        const char* self = reinterpret_cast<const char*>(static_cast<const Component*>(this)) + sizeof(Component) -
                           sizeof(GameObject*);
        const char* end = reinterpret_cast<const char*>(&m_PopSlot.renderData + 1);
        for (const char* p = self; p < end; p += 64)
            __builtin_prefetch(p);
        __builtin_prefetch(end - 1);
    }
    /// Hints to the cache ahead of a rect mask's pass: the dirty and cull flags, the clip rectangle.
    void PrefetchForClipping() const
    {
        __builtin_prefetch(&m_Dirty, 1);
        __builtin_prefetch(&m_ClipRect, 1);
    }
    void PrefetchElement() const
    {
        // The only game-object line the sync reads: the one holding the cached activity flag.
        if (const GameObject* gameObject = GetGameObjectPtr())
            gameObject->PrefetchActivity();
        if (!m_Slot.renderData || size_t(m_Slot.elementIndex) >= m_Slot.renderData->elements.size())
            return;
        const CanvasRenderElement& e = m_Slot.renderData->elements[size_t(m_Slot.elementIndex)];
        // Every line from the start through the first sub-mesh.
        const char* first = reinterpret_cast<const char*>(&e);
        const char* last = reinterpret_cast<const char*>(&e.subMeshes[1]) - 1;
        for (const char* p = first; p < last; p += 64)
            __builtin_prefetch(p, 1);
        __builtin_prefetch(last, 1);
        // The first sub-mesh, which mostly straddles two lines.
        if (!m_SubMeshes.empty())
        {
            __builtin_prefetch(m_SubMeshes.data());
            __builtin_prefetch(reinterpret_cast<const char*>(m_SubMeshes.data() + 1) - 1);
        }
    }

    /// Marks the bits and queues the renderer with its canvas; nothing without a canvas.
    void MarkDirty(uint16_t bits);

private:
    friend class CanvasManager;
    void SetMaterialInList(dynamic_array<int32_t>& list, Material* material, int index);
    void SetListCount(dynamic_array<int32_t>& list, int count);
    void UpdateContributions();
    void ReleaseMesh();

    // What every setter and every sync touches comes first and together, so a renderer costs
    // few cache lines when thousands of them change in one frame.
    uint16_t m_Dirty;
    uint8_t m_Cull;
    uint8_t m_ClippingEnabled;
    uint8_t m_HasPopInstruction;
    uint8_t m_AlphaTexture;
    uint8_t m_CanvasMoved;
    uint8_t m_MaterialCount; ///< m_Materials.size() up to kMaxCanvasSubMeshes, read by every mesh sync
    Canvas* m_Canvas;
    Canvas* m_PendingCanvas = nullptr; ///< the canvas whose pending list holds the renderer
    int32_t m_PendingIndex = -1;
    int32_t m_VertexContribution;
    int32_t m_IndexContribution;
    int32_t m_Texture;
    ColorRGBAf m_Color;
    SharedMeshData* m_MeshData;
    MinMaxAABB m_LocalBounds;
    // Before the slots, which only the sync reads, so that setting a mesh touches a cache line fewer.
    dynamic_array<SubMesh> m_SubMeshes;
    CanvasRendererSlot m_Slot;
    CanvasRendererSlot m_PopSlot;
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
