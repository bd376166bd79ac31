/*
 * Keeps what a UI renderer draws (mesh, materials, texture, colour, clipping, cull) and carries
 * changes into its elements in a canvas's list. Setters write the shared state, add dirty bits and
 * queue the slot with the manager; SyncDirtyState later turns the bits into element writes and
 * asks for new batches where needed. The state lives in the renderer while detached and moves into
 * the canvas's array in AttachToCanvas, coming back through TakeStateBack, so a reference to it
 * must not be kept across either. Changes of hierarchy mark element lists for a rebuild instead of
 * editing them in place.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(CanvasRenderer, Component)
ORVEX_IMPLEMENT_SERIALIZE_WITH(CanvasRenderer)

namespace
{
const ColorRGBAf kWhite(1, 1, 1, 1);
} // namespace

// Marks each canvas on the way up and stops after the first one that has elements. With an empty
// canvas inside a filled one, both are marked and the canvases above stay as they are. A null
// canvas marks nothing.
void MarkElementListDirtyUpwards(Canvas* canvas)
{
    for (Canvas* c = canvas; c; c = c->GetParentCanvas())
    {
        c->GetRenderData().SetDirty(kCanvasElementListDirty);
        if (!c->GetRenderData().elements.empty())
            break;
    }
}

CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_Canvas(nullptr), m_CanvasMoved(0), m_ClipRect(0, 0, 0, 0)
{
    // The state travels to the canvas's array with this pointer, through which the sync and Reset
    // find the renderer again.
    m_Own.renderer = this;
}

// Once CleanupBeforeDestroy has run, the mesh pointer is already null and nothing is released
// twice.
CanvasRenderer::~CanvasRenderer() { ReleaseMesh(State()); }

void CanvasRenderer::CleanupBeforeDestroy()
{
    // Detaching takes the state, and with it the pending mark, out of the canvas's array:
    // the slot list entry left behind is skipped.
    DetachSlot(m_Slot);
    DetachSlot(m_PopSlot);
    // Clearing comes after both detaches: with no slot attached, the mesh reference is released
    // directly after a flush instead of being left in the manager's runs, and the dirty bits set
    // here queue nothing.
    Clear();
    Super::CleanupBeforeDestroy();
}

void CanvasRenderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // A renderer that already has a slot is in some canvas's list and needs no rebuild to be
    // found.
    if (!IsAttached() || !GetGameObject().IsActive() || (awakeMode & 1) || m_Slot.IsAttached())
        return;
    if (Canvas* canvas = FindCanvasUpwards(GetGameObject()))
        MarkElementListDirtyUpwards(canvas);
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Slot.IsAttached())
        m_Slot.renderData->SetDirty(kCanvasElementListDirty);
}

// The state must be this renderer's current one, as the slot index queued is taken from m_Slot.
// The bits are recorded even when nothing is queued, so changes made while detached stay with the
// state.
inline void CanvasRenderer::MarkStateDirty(CanvasRendererState& state, uint16_t bits)
{
    state.dirty = uint16_t(state.dirty | bits);
    // Only an attached renderer with a canvas has a list to be queued in.
    if (state.pending || !state.canvasHolds)
        return;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->QueueSlot(*m_Slot.renderData, m_Slot.slotIndex);
}

// Looks the state up anew, which makes it the one to call after anything that may have attached or
// detached the renderer.
void CanvasRenderer::MarkDirty(uint16_t bits) { MarkStateDirty(State(), bits); }

// ---- setters ----

void CanvasRenderer::SetColor(ColorRGBAf color)
{
    CanvasRendererState& state = State();
    state.color = color;
    MarkStateDirty(state, kRendererRebatch | kRendererColor);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    CanvasRendererState& state = State();
    // The rectangle alone does not decide: disabling keeps the old one, so enabling again with the
    // same rectangle must still mark the change.
    if (state.clippingEnabled && m_ClipRect == rect)
        return;
    m_ClipRect = rect;
    state.clippingEnabled = 1;
    MarkDirty(kRendererRebatch | kRendererClipping);
}

void CanvasRenderer::DisableRectClipping()
{
    CanvasRendererState& state = State();
    if (!state.clippingEnabled)
        return;
    state.clippingEnabled = 0;
    MarkDirty(kRendererRebatch | kRendererClipping);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    CanvasRendererState& state = State();
    if ((state.hasPopInstruction != 0) == value)
        return;
    state.hasPopInstruction = value ? 1 : 0;
    // A pop instruction has a slot and element of its own, so switching it changes the list's
    // shape. That needs a rebuild, which no renderer bit can ask for.
    if (m_Canvas)
        m_Canvas->GetRenderData().SetDirty(kCanvasElementListDirty);
}

// Serves both material lists. A negative count empties the list, and added entries start at 0,
// which stands for no material.
void CanvasRenderer::SetListCount(dynamic_array<int32_t>& list, int count)
{
    count = std::max(count, 0);
    if (size_t(count) == list.size())
        return;
    list.resize_initialized(size_t(count), 0);
    // Taken from the normal list whichever one was resized; for the pop list this writes the same
    // value again. Twelve materials are kept as 8, the most an element can hold.
    State().materialCount = uint8_t(std::min(m_Materials.size(), size_t(kMaxCanvasSubMeshes)));
    MarkDirty(kRendererRebatch | kRendererMaterials);
}

void CanvasRenderer::SetMaterialInList(dynamic_array<int32_t>& list, Material* material, int index)
{
    if (index < 0 || size_t(index) >= list.size())
    {
        ErrorStringObject("Failed setting material. Index is out of bounds.", this);
        return;
    }
    // Old and new are compared as objects, not as ids. If the stored id resolves to null and null
    // is passed, the entry becomes 0 without marking a change.
    Material* old = PPtr<Material>::FromInstanceID(list[size_t(index)]);
    list[size_t(index)] = material ? material->GetInstanceID() : 0;
    if (old != material)
        MarkDirty(kRendererRebatch | kRendererMaterials);
}

void CanvasRenderer::SetMaterialCount(int count) { SetListCount(m_Materials, count); }
void CanvasRenderer::SetMaterial(Material* material, int index) { SetMaterialInList(m_Materials, material, index); }
void CanvasRenderer::SetPopMaterialCount(int count) { SetListCount(m_PopMaterials, count); }
void CanvasRenderer::SetPopMaterial(Material* material, int index)
{
    SetMaterialInList(m_PopMaterials, material, index);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const int32_t id = texture ? texture->GetTextureID().m_ID : 0;
    const Texture2D* texture2D =
        texture && texture->IsDerivedFrom<Texture2D>() ? static_cast<const Texture2D*>(texture) : nullptr;
    // The flag is set just for a two-dimensional texture in the alpha-only format; any other
    // texture, or none, gives 0. It is compared beside the id below, so the same id with another
    // flag still counts as a change.
    const uint8_t alpha = texture2D && texture2D->GetTextureFormat() == kTexFormatAlpha8 ? 1 : 0;
    CanvasRendererState& state = State();
    if (id == state.texture && alpha == state.alphaTexture)
        return;
    state.texture = id;
    state.alphaTexture = alpha;
    MarkDirty(kRendererRebatch | kRendererMaterials);
}

// Null tells the caller to take its reference steps directly, either because there is no manager
// or because the normal slot is detached.
MeshReferenceRuns* CanvasRenderer::AttachedReferences() const
{
    CanvasManager* manager = GetCanvasManagerPtr();
    return manager && m_Slot.IsAttached() ? &manager->GetRendererReferences() : nullptr;
}

// The flush matters when two renderers got the same data in one run and the mesh has since let go:
// the real count is then one, and a direct release would free the data while the second renderer
// still points to it.
void CanvasRenderer::ReleaseMeshData(SharedMeshData* data)
{
    if (MeshReferenceRuns* references = AttachedReferences())
        references->Release(data);
    else
    {
        // A reference taken while attached may still be counted in the runs.
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->GetRendererReferences().Flush();
        data->Release(kMemVertexData);
    }
}

// Sets no dirty bits; SetMesh and Clear do that after calling it. A state without a mesh passes
// through unharmed.
void CanvasRenderer::ReleaseMesh(CanvasRendererState& state)
{
    if (state.meshData)
        ReleaseMeshData(state.meshData);
    state.meshData = nullptr;
    state.localBounds.Init();
    // The extra copies exist only beside a count above one; mostly the list stays untouched.
    if (state.subMeshCount > 1)
        m_ExtraSubMeshes.clear();
    state.subMeshCount = 0;
    state.firstSubMesh = SubMesh();
}

// Sub-mesh 0 is in the state and sub-mesh k at k - 1 in the renderer's extra list. The index must
// be below the state's sub-mesh count.
const SubMesh& CanvasRenderer::SubMeshAt(const CanvasRendererState& state, size_t index)
{
    return index == 0 ? state.firstSubMesh : state.renderer->m_ExtraSubMeshes[index - 1];
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    constexpr uint16_t kMeshBits = kRendererRebatch | kRendererMeshData | kRendererLocalBounds | kRendererCanvasBounds;
    CanvasRendererState& state = State();
    if (!mesh)
        ReleaseMesh(state);
    else
    {
        // The copies come before the reference steps, which may be atomic. The mesh holds its
        // data meanwhile.
        const SharedMeshData& shared = mesh->GetSharedMeshData();
        const SharedMeshData::SubMeshes& subMeshes = shared.subMeshes;
        const size_t count = subMeshes.size();
        state.localBounds = MinMaxAABB(mesh->GetLocalAABB());
        // For three sub-meshes the extra list gets numbers 1 and 2, and number 0 goes into the
        // state. The full count is kept even above the element limit; the sync does the capping.
        if (count > 1)
            m_ExtraSubMeshes.assign(subMeshes.data() + 1, subMeshes.data() + count);
        else if (state.subMeshCount > 1)
            m_ExtraSubMeshes.clear();
        state.subMeshCount = uint32_t(count);
        state.firstSubMesh = count ? subMeshes[0] : SubMesh();
        // The data already held needs no reference steps; otherwise the new reference is
        // taken before the old one goes. While attached both go through the manager's runs:
        // an atomic step waits for every memory operation before it, and two for each renderer
        // would keep one renderer's cache misses from overlapping the next one's.
        if (&shared != state.meshData)
        {
            SharedMeshData* old = state.meshData;
            MeshReferenceRuns* references = AttachedReferences();
            state.meshData = references ? references->Acquire(*mesh) : mesh->AcquireSharedMeshData();
            if (old && references)
                references->Release(old);
            else if (old)
                ReleaseMeshData(old);
        }
        if (count > size_t(kMaxCanvasSubMeshes))
        {
            WarningStringObject(
                FormatString("Mesh has more than the %d submeshes. Extra submeshes will be ignored.", kMaxCanvasSubMeshes).c_str(),
                this);
            // The log's listeners may run scripts that move the renderer: find its state anew.
            MarkDirty(kMeshBits);
            return;
        }
    }
    // Nothing on this path attaches or detaches the renderer, so the reference found at the start
    // still holds.
    MarkStateDirty(state, kMeshBits);
}

// Pop materials, the pop instruction, clipping and cull are left as they were.
void CanvasRenderer::Clear()
{
    CanvasRendererState& state = State();
    ReleaseMesh(state);
    if (!(state.color == kWhite))
        state.color = kWhite;
    m_Materials.clear();
    state.materialCount = 0;
    state.texture = 0;
    state.alphaTexture = 0;
    // The inactive bit lets this change through the sync even when the game object is inactive;
    // otherwise its element would go on holding the mesh released here.
    MarkDirty(kRendererSyncInactive | kRendererRebatch | kRendererColor | kRendererMeshData | kRendererMaterials |
              kRendererLocalBounds | kRendererCanvasBounds);
}

void CanvasRenderer::SetCull(bool cull)
{
    CanvasRendererState& state = State();
    if ((state.cull != 0) == cull)
        return;
    state.cull = cull ? 1 : 0;
    MarkDirty(kRendererRebatch | kRendererCull);
}

// ---- the canvas side ----

void CanvasRenderer::AttachToCanvas(Canvas& canvas, bool pop)
{
    m_Canvas = &canvas;
    CanvasRenderData& data = canvas.GetRenderData();
    // A normal slot still held in another list (a renderer moved between canvases before that
    // one rebuilt) brings its state back first; that list's element is left to its rebuild.
    if (!pop && m_Slot.IsAttached())
        TakeStateBack(m_Slot.renderData->states[size_t(m_Slot.slotIndex)]);
    CanvasRendererSlot& slot = pop ? m_PopSlot : m_Slot;
    // Both indices are read before the pushes and so name the entries about to be added: with
    // three slots present, the new one gets index 3.
    slot.slotIndex = int32_t(data.slots.size());
    slot.elementIndex = int32_t(data.elements.size());
    slot.renderData = &data;
    data.elements.push_back(CanvasRenderElement());
    data.slots.push_back(&slot);
    // A pop slot gets an empty state, because states and slots share one index and a missing entry
    // would shift all later ones.
    if (pop)
        data.states.push_back(CanvasRendererState());
    else
    {
        data.states.push_back(m_Own);
        CanvasRendererState& state = data.states.back();
        state.gameObject = GetGameObjectPtr();
        state.elementIndex = slot.elementIndex;
        // The new list has no entry for this slot yet; a mark carried over would keep MarkDirty
        // from queueing it.
        state.pending = 0;
        m_Own.meshData = nullptr; // the reference moved with the state
    }
    data.SetDirty(kCanvasBatchesDirty | kCanvasElementListDirty);
    // Fetched after the pushes, which may have moved the array.
    CanvasRendererState& state = State();
    // A hint the sync checks against the pop slot itself: never clear while it is attached.
    state.popAttached = m_PopSlot.IsAttached() ? 1 : 0;
    state.canvasHolds = m_Slot.renderData == &data ? 1 : 0;
    // A contribution is what the totals already include of this renderer. Keeping an old 4 for a
    // mesh of four vertices would make UpdateContributions see no difference and add nothing to
    // the new list.
    state.vertexContribution = 0;
    state.indexContribution = 0;
    MarkDirty(kRendererAll);
}

// The mesh reference moves with the copy, so no count changes. Emptying the source afterwards
// leaves one owner and clears its renderer and pending mark; dirty bits are kept for the next
// attachment. The argument must be an entry of a canvas's array, not m_Own.
void CanvasRenderer::TakeStateBack(CanvasRendererState& state)
{
    m_Own = state;
    m_Own.renderer = this;
    m_Own.elementIndex = -1;
    m_Own.pending = 0;
    m_Own.canvasHolds = 0;
    state = CanvasRendererState();
}

void CanvasRenderer::DetachSlot(CanvasRendererSlot& slot)
{
    if (!slot.IsAttached())
        return;
    CanvasRenderData& data = *slot.renderData;
    // Batch jobs may still be reading the element changed next.
    data.WaitForReaders();
    if (size_t(slot.elementIndex) < data.elements.size())
        data.elements[size_t(slot.elementIndex)].SetMeshData(nullptr);
    // The entry is nulled, not erased, so that the indices held by the other slots stay right
    // until the list is rebuilt.
    if (size_t(slot.slotIndex) < data.slots.size())
        data.slots[size_t(slot.slotIndex)] = nullptr;
    // The state is taken back just when the entry still names this renderer; otherwise it would
    // overwrite m_Own with someone else's values.
    if (&slot == &m_Slot && size_t(slot.slotIndex) < data.states.size() &&
        data.states[size_t(slot.slotIndex)].renderer == this)
        TakeStateBack(data.states[size_t(slot.slotIndex)]);
    slot.Reset();
    if (&slot == &m_PopSlot)
        State().popAttached = 0;
    data.SetDirty(kCanvasBatchesDirty | kCanvasElementListDirty);
}

// Adds the difference from the last contribution to the canvas totals, so repeated syncs do not
// count twice. Sub-meshes of 4 and 8 vertices give 12, or 24 with a pop instruction, as its
// element draws the same mesh; culling the renderer then takes those 24 off again.
void CanvasRenderer::UpdateContributions(CanvasRenderData& data, CanvasRendererState& state)
{
    int32_t vertices = 0, indices = 0;
    if (!state.cull)
    {
        const size_t count = std::min(size_t(state.subMeshCount), size_t(kMaxCanvasSubMeshes));
        for (size_t i = 0; i < count; ++i)
        {
            const SubMesh& subMesh = SubMeshAt(state, i);
            vertices += int32_t(subMesh.vertexCount);
            indices += int32_t(subMesh.indexCount);
        }
    }
    if (state.hasPopInstruction)
    {
        vertices *= 2;
        indices *= 2;
    }
    if (vertices != state.vertexContribution)
    {
        data.vertexTotal += vertices - state.vertexContribution;
        state.vertexContribution = vertices;
    }
    if (indices != state.indexContribution)
    {
        data.indexTotal += indices - state.indexContribution;
        state.indexContribution = indices;
    }
}

void CanvasRenderer::SyncDirtyState(CanvasRenderData& data, CanvasRendererState& s, MeshReferenceRuns& references)
{
    if (s.dirty == 0)
        return;
    const bool active = s.gameObject && s.gameObject->IsActive();
    // The bits are not cleared on this way out, so an inactive renderer's changes wait for a later
    // sync.
    if (!active && !(s.dirty & kRendererSyncInactive))
        return;
    if (s.dirty & (kRendererCull | kRendererMeshData))
        UpdateContributions(data, s);
    // Each slot's element takes every step in the table's order; the steps of one element
    // read nothing another element's steps write.
    SyncElement(data, s.elementIndex, false, s, references);
    if (s.popAttached && s.renderer->m_PopSlot.IsAttached())
        SyncElement(*s.renderer->m_PopSlot.renderData, s.renderer->m_PopSlot.elementIndex, true, s, references);
    // Cleared after both elements, since each reads the same bits.
    s.dirty = 0;
}

// Writes the parts of one element that the bits name. The order matters: canvas bounds are
// computed from the matrix and local bounds, so both steps come first. The pop element differs in
// using the pop material list.
void CanvasRenderer::SyncElement(CanvasRenderData& data, int32_t elementIndex, bool pop, const CanvasRendererState& s,
                                 MeshReferenceRuns& references)
{
    // An index of -1 becomes a huge unsigned number and is turned away here as well.
    if (size_t(elementIndex) >= data.elements.size())
        return;
    CanvasRenderElement& e = data.elements[size_t(elementIndex)];
    const uint16_t dirty = s.dirty;
    // Only the matrix and group-alpha steps read the transform.
    Transform* transform = nullptr;
    if ((dirty & (kRendererMatrix | kRendererGroupAlpha)) && s.gameObject)
        transform = s.gameObject->GetTransformPtr();
    // An element draws as many parts as have both a sub-mesh and a material: three sub-meshes with
    // two materials give 2. Either side can change alone, so the mesh and material steps both
    // recompute it.
    const auto elementCount = [&]
    {
        const size_t materials = pop ? s.renderer->m_PopMaterials.size() : size_t(s.materialCount);
        return int32_t(std::min({size_t(s.subMeshCount), materials, size_t(kMaxCanvasSubMeshes)}));
    };

    if (dirty & kRendererIndex)
        e.elementIndex = elementIndex;
    if (dirty & kRendererMatrix)
    {
        const Matrix4x4f world = transform ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
        MultiplyAffine(data.canvasMatrix, world, e.matrix);
    }
    if (dirty & kRendererCull)
        e.cull = s.cull;
    if (dirty & kRendererMeshData)
    {
        e.SetMeshData(s.meshData, references);
        const size_t count = std::min(size_t(s.subMeshCount), size_t(kMaxCanvasSubMeshes));
        for (size_t i = 0; i < count; ++i)
            e.subMeshes[i] = SubMeshAt(s, i);
        e.count = elementCount();
    }
    if (dirty & kRendererLocalBounds)
        e.localBounds = s.localBounds;
    if (dirty & kRendererCanvasBounds)
        e.UpdateCanvasBounds(dirty & kRendererLocalBounds ? s.localBounds : e.localBounds);
    if (dirty & kRendererClipping)
    {
        e.clippingEnabled = s.clippingEnabled;
        e.clipRect = s.renderer->m_ClipRect;
    }
    if (dirty & kRendererColor)
        e.color = s.color;
    if (dirty & kRendererGroupAlpha)
    {
        Canvas* canvas = s.renderer->m_Canvas;
        Transform* stop = canvas && canvas->IsAttached() ? canvas->GetGameObject().GetTransformPtr() : nullptr;
        e.groupAlpha = CanvasGroup::GetAlphaBetween(transform, stop, 1.0f);
    }
    if (dirty & kRendererMaterials)
    {
        const dynamic_array<int32_t>& list = pop ? s.renderer->m_PopMaterials : s.renderer->m_Materials;
        const size_t count = std::min(list.size(), size_t(kMaxCanvasSubMeshes));
        // Liveness is settled here, on the main thread: the batch jobs must not read the
        // object table while objects come and go.
        uint8_t live = 0;
        // Runs over all eight entries so that ids left from a longer list are zeroed. With three
        // materials of which the middle one no longer resolves, the live bits are 1 and 4, that is
        // 5.
        for (size_t i = 0; i < size_t(kMaxCanvasSubMeshes); ++i)
        {
            e.materials[i] = i < count ? list[i] : 0;
            if (e.materials[i] != 0 && Object::IDToPointer(e.materials[i]))
                live = uint8_t(live | (1u << i));
        }
        e.materialsLive = live;
        e.count = elementCount();
        e.texture = s.texture;
        e.alphaTexture = s.alphaTexture;
    }
    // The matrix, canvas-bounds and clipping steps need new batches only with the batch bit.
    constexpr uint16_t kSteps = 0x3FF;
    constexpr uint16_t kBatchAlways = kRendererIndex | kRendererCull | kRendererMeshData | kRendererLocalBounds |
                                      kRendererColor | kRendererGroupAlpha | kRendererMaterials;
    // A renderer merely carried along by its canvas marks matrix, bounds and clipping without the
    // batch bit, and so keeps the existing batches; one that moved by itself adds the bit and gets
    // new ones.
    if ((dirty & kBatchAlways) || ((dirty & kRendererRebatch) && (dirty & kSteps)))
        data.SetDirty(kCanvasBatchesDirty);
}

// Returns true when no list needs a rebuild, so the caller still has to mark the transform's own
// changes, and false when a rebuild was asked for.
bool CanvasRenderer::ResolveCanvas()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(nullptr, this);
    Canvas* canvas = IsAttached() ? FindCanvasUpwards(GetGameObject()) : nullptr;
    if (!canvas)
    {
        if (!m_Slot.IsAttached())
            return true;
        m_Slot.renderData->SetDirty(kCanvasElementListDirty);
        return false;
    }
    canvas->GetRenderData().SetDirty(kCanvasElementListDirty);
    // After a move between canvases the old list still holds the slot and its element, so it has
    // to be rebuilt as well as the new one.
    if (m_Slot.IsAttached() && m_Slot.renderData != &canvas->GetRenderData())
        m_Slot.renderData->SetDirty(kCanvasElementListDirty);
    MarkElementListDirtyUpwards(canvas);
    return false;
}

void CanvasRenderer::OnTransformChanged(uint32_t changeBits)
{
    if (m_CanvasMoved)
    {
        // The flag counts for one notification. If the change was not inherited, or the canvas is
        // pixel perfect, handling goes on below as for any other move.
        m_CanvasMoved = 0;
        const bool pixelPerfect = m_Canvas && m_Canvas->GetRenderMode() != kCanvasWorld && m_Canvas->GetPixelPerfect();
        if ((changeBits & kInheritedFromParent) && !pixelPerfect)
        {
            MarkDirty(kRendererCanvasBounds | kRendererMatrix | kRendererClipping);
            return;
        }
    }
    // Stays true while the ordinary transform bits are still needed; a requested list rebuild
    // makes them unnecessary.
    bool pending = true;
    if (changeBits & kParentChanged)
        pending = ResolveCanvas();
    // Elements lie in hierarchy order, so a new sibling order cannot be expressed by updating this
    // renderer's element.
    if ((changeBits & kSiblingOrderChanged) && m_Slot.IsAttached())
    {
        m_Slot.renderData->SetDirty(kCanvasElementListDirty);
        pending = false;
    }
    if ((changeBits & kPositionRotationScale) && m_Canvas && m_Canvas->GetRenderMode() != kCanvasWorld &&
        m_Canvas->GetPixelPerfect() && IsAttached())
    {
        MessageData data;
        // Receivers may change the renderer, which is why the marking below goes through MarkDirty
        // and its fresh state lookup.
        SendMessageToGameObject(kOnRectTransformDimensionsChange, data);
    }
    if (pending)
        MarkDirty(kRendererRebatch | kRendererCanvasBounds | kRendererMatrix | kRendererClipping);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    // The walk starts from m_Canvas and so has to come before the pointer is cleared. From then on
    // setters record their bits without queueing, until AttachToCanvas sets the canvas again.
    MarkElementListDirtyUpwards(m_Canvas);
    m_Canvas = nullptr;
    State().canvasHolds = 0;
}

namespace
{
// The change bits arrive as a signed integer, matching the parameter type registered below, and
// are used as an unsigned mask.
void RendererTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(uint32_t(data.GetData<int>()));
}
void RendererGroupChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->MarkDirty(kRendererRebatch | kRendererGroupAlpha);
}
void RendererHierarchyChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}
} // namespace

// The handlers cast their receiver without a check, which holds because they are registered for
// this class. The transform message carries an integer; the other two are registered without a
// parameter.
void InitializeClass_CanvasRenderer()
{
    RegisterMessageHandler(ClassID(CanvasRenderer), kTransformChanged, RendererTransformChanged, kMessageParamInt);
    RegisterMessageHandler(ClassID(CanvasRenderer), kOnCanvasGroupChanged, RendererGroupChanged, 0);
    RegisterMessageHandler(ClassID(CanvasRenderer), kOnCanvasHierarchyChanged, RendererHierarchyChanged, 0);
}

void CleanupClass_CanvasRenderer() {}
