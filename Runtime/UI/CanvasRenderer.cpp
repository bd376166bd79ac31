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
    : Component(label, mode), m_Dirty(0), m_Cull(0), m_ClippingEnabled(0), m_HasPopInstruction(0),
      m_AlphaTexture(0), m_CanvasMoved(0), m_MaterialCount(0), m_Canvas(nullptr), m_VertexContribution(0),
      m_IndexContribution(0), m_Texture(0), m_Color(kWhite), m_MeshData(nullptr), m_LocalBounds(),
      m_ClipRect(0, 0, 0, 0)
{
}

CanvasRenderer::~CanvasRenderer() { ReleaseMesh(); }

void CanvasRenderer::CleanupBeforeDestroy()
{
    DetachSlot(m_Slot);
    DetachSlot(m_PopSlot);
    Clear();
    // The canvas pointer may already be cleared by a hierarchy change while the renderer is
    // still queued for its old canvas; a destroyed renderer must leave that list too.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(m_PendingCanvas, this);
    Super::CleanupBeforeDestroy();
}

void CanvasRenderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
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

void CanvasRenderer::MarkDirty(uint16_t bits)
{
    m_Dirty = uint16_t(m_Dirty | bits);
    if (m_PendingCanvas == m_Canvas)
        return; // already queued with its canvas, or there is no canvas to queue with
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddDirtyRenderer(m_Canvas, this);
}

// ---- setters ----

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    MarkDirty(kRendererRebatch | kRendererColor);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    if (m_ClippingEnabled && m_ClipRect == rect)
        return;
    m_ClipRect = rect;
    m_ClippingEnabled = 1;
    MarkDirty(kRendererRebatch | kRendererClipping);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_ClippingEnabled)
        return;
    m_ClippingEnabled = 0;
    MarkDirty(kRendererRebatch | kRendererClipping);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if ((m_HasPopInstruction != 0) == value)
        return;
    m_HasPopInstruction = value ? 1 : 0;
    if (m_Canvas)
        m_Canvas->GetRenderData().SetDirty(kCanvasElementListDirty);
}

void CanvasRenderer::SetListCount(dynamic_array<int32_t>& list, int count)
{
    count = std::max(count, 0);
    if (size_t(count) == list.size())
        return;
    list.resize_initialized(size_t(count), 0);
    m_MaterialCount = uint8_t(std::min(m_Materials.size(), size_t(kMaxCanvasSubMeshes)));
    MarkDirty(kRendererRebatch | kRendererMaterials);
}

void CanvasRenderer::SetMaterialInList(dynamic_array<int32_t>& list, Material* material, int index)
{
    if (index < 0 || size_t(index) >= list.size())
    {
        ErrorStringObject("Failed setting material. Index is out of bounds.", this);
        return;
    }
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
    const uint8_t alpha = texture2D && texture2D->GetTextureFormat() == kTexFormatAlpha8 ? 1 : 0;
    if (id == m_Texture && alpha == m_AlphaTexture)
        return;
    m_Texture = id;
    m_AlphaTexture = alpha;
    MarkDirty(kRendererRebatch | kRendererMaterials);
}

void CanvasRenderer::ReleaseMesh()
{
    if (m_MeshData)
        m_MeshData->Release(kMemVertexData);
    m_MeshData = nullptr;
    m_LocalBounds.Init();
    m_SubMeshes.clear();
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (!mesh)
        ReleaseMesh();
    else
    {
        // The copies come before the reference steps: an atomic step waits for every load
        // before it, and thousands of renderers set one after the other would otherwise wait
        // for their cache lines one at a time. The mesh holds its data meanwhile.
        const SharedMeshData::SubMeshes& subMeshes = mesh->GetSharedMeshData().subMeshes;
        const int count = int(subMeshes.size());
        m_LocalBounds = MinMaxAABB(mesh->GetLocalAABB());
        m_SubMeshes.assign(subMeshes.data(), subMeshes.data() + subMeshes.size());
        // The new reference is taken before the old one goes, so a mesh set again keeps its data.
        SharedMeshData* old = m_MeshData;
        m_MeshData = mesh->AcquireSharedMeshData();
        if (old)
            old->Release(kMemVertexData);
        if (count > kMaxCanvasSubMeshes)
            WarningStringObject(
                FormatString("Mesh has more than the %d submeshes. Extra submeshes will be ignored.", kMaxCanvasSubMeshes).c_str(),
                this);
    }
    MarkDirty(kRendererRebatch | kRendererMeshData | kRendererLocalBounds | kRendererCanvasBounds);
}

void CanvasRenderer::Clear()
{
    ReleaseMesh();
    if (!(m_Color == kWhite))
        m_Color = kWhite;
    m_Materials.clear();
    m_MaterialCount = 0;
    m_Texture = 0;
    m_AlphaTexture = 0;
    MarkDirty(kRendererSyncInactive | kRendererRebatch | kRendererColor | kRendererMeshData | kRendererMaterials |
              kRendererLocalBounds | kRendererCanvasBounds);
}

void CanvasRenderer::SetCull(bool cull)
{
    if ((m_Cull != 0) == cull)
        return;
    m_Cull = cull ? 1 : 0;
    MarkDirty(kRendererRebatch | kRendererCull);
}

// ---- the canvas side ----

void CanvasRenderer::AttachToCanvas(Canvas& canvas, bool pop)
{
    m_Canvas = &canvas;
    CanvasRendererSlot& slot = pop ? m_PopSlot : m_Slot;
    CanvasRenderData& data = canvas.GetRenderData();
    slot.slotIndex = int32_t(data.slots.size());
    slot.elementIndex = int32_t(data.elements.size());
    slot.renderData = &data;
    data.elements.push_back(CanvasRenderElement());
    data.slots.push_back(&slot);
    data.SetDirty(kCanvasBatchesDirty | kCanvasElementListDirty);
    m_VertexContribution = 0;
    m_IndexContribution = 0;
    MarkDirty(kRendererAll);
}

void CanvasRenderer::DetachSlot(CanvasRendererSlot& slot)
{
    if (!slot.IsAttached())
        return;
    CanvasRenderData& data = *slot.renderData;
    data.WaitForReaders();
    if (size_t(slot.elementIndex) < data.elements.size())
        data.elements[size_t(slot.elementIndex)].SetMeshData(nullptr);
    if (size_t(slot.slotIndex) < data.slots.size())
        data.slots[size_t(slot.slotIndex)] = nullptr;
    slot.Reset();
    data.SetDirty(kCanvasBatchesDirty | kCanvasElementListDirty);
}

void CanvasRenderer::UpdateContributions()
{
    int32_t vertices = 0, indices = 0;
    if (!m_Cull)
    {
        const size_t count = std::min(m_SubMeshes.size(), size_t(kMaxCanvasSubMeshes));
        for (size_t i = 0; i < count; ++i)
        {
            vertices += int32_t(m_SubMeshes[i].vertexCount);
            indices += int32_t(m_SubMeshes[i].indexCount);
        }
    }
    if (m_HasPopInstruction)
    {
        vertices *= 2;
        indices *= 2;
    }
    CanvasRenderData& data = *m_Slot.renderData;
    if (vertices != m_VertexContribution)
    {
        data.vertexTotal += vertices - m_VertexContribution;
        m_VertexContribution = vertices;
    }
    if (indices != m_IndexContribution)
    {
        data.indexTotal += indices - m_IndexContribution;
        m_IndexContribution = indices;
    }
}

void CanvasRenderer::SyncDirtyState(MeshReferenceRuns& references)
{
    if (!m_Slot.IsAttached() || m_Dirty == 0)
        return;
    const bool active = IsAttached() && GetGameObject().IsActive();
    if (!active && !(m_Dirty & kRendererSyncInactive))
        return;

    CanvasRendererSlot* targets[2] = {&m_Slot, m_PopSlot.IsAttached() ? &m_PopSlot : nullptr};
    const uint16_t dirty = m_Dirty;
    const bool rebatch = (dirty & kRendererRebatch) != 0;
    // Only the matrix and group-alpha steps read the transform.
    Transform* transform = nullptr;
    if ((dirty & (kRendererMatrix | kRendererGroupAlpha)) && IsAttached())
        transform = GetGameObject().GetTransformPtr();
    const auto forEach = [&](uint16_t bit, bool batchAlways, auto&& step)
    {
        if (!(dirty & bit))
            return;
        for (CanvasRendererSlot* slot : targets)
        {
            if (!slot || size_t(slot->elementIndex) >= slot->renderData->elements.size())
                continue;
            step(*slot, slot->renderData->elements[size_t(slot->elementIndex)]);
            if (batchAlways || rebatch)
                slot->renderData->SetDirty(kCanvasBatchesDirty);
        }
    };
    const auto slotMaterials = [&](const CanvasRendererSlot& slot) -> const dynamic_array<int32_t>&
    { return &slot == &m_PopSlot ? m_PopMaterials : m_Materials; };
    const auto elementCount = [&](const CanvasRendererSlot& slot)
    {
        const size_t materials = &slot == &m_PopSlot ? m_PopMaterials.size() : size_t(m_MaterialCount);
        return int32_t(std::min({m_SubMeshes.size(), materials, size_t(kMaxCanvasSubMeshes)}));
    };

    if (dirty & (kRendererCull | kRendererMeshData))
        UpdateContributions();

    forEach(kRendererIndex, true, [](CanvasRendererSlot& slot, CanvasRenderElement& e) { e.elementIndex = slot.elementIndex; });
    forEach(kRendererMatrix, false,
            [&](CanvasRendererSlot& slot, CanvasRenderElement& e)
            {
                const Matrix4x4f world = transform ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
                MultiplyAffine(slot.renderData->canvasMatrix, world, e.matrix);
            });
    forEach(kRendererCull, true, [&](CanvasRendererSlot&, CanvasRenderElement& e) { e.cull = m_Cull; });
    forEach(kRendererMeshData, true,
            [&](CanvasRendererSlot& slot, CanvasRenderElement& e)
            {
                e.SetMeshData(m_MeshData, references);
                const size_t count = std::min(m_SubMeshes.size(), size_t(kMaxCanvasSubMeshes));
                for (size_t i = 0; i < count; ++i)
                    e.subMeshes[i] = m_SubMeshes[i];
                e.count = elementCount(slot);
            });
    forEach(kRendererLocalBounds, true, [&](CanvasRendererSlot&, CanvasRenderElement& e) { e.localBounds = m_LocalBounds; });
    forEach(kRendererCanvasBounds, false, [](CanvasRendererSlot&, CanvasRenderElement& e) { e.UpdateCanvasBounds(); });
    forEach(kRendererClipping, false,
            [&](CanvasRendererSlot&, CanvasRenderElement& e)
            {
                e.clippingEnabled = m_ClippingEnabled;
                e.clipRect = m_ClipRect;
            });
    forEach(kRendererColor, true, [&](CanvasRendererSlot&, CanvasRenderElement& e) { e.color = m_Color; });
    forEach(kRendererGroupAlpha, true,
            [&](CanvasRendererSlot&, CanvasRenderElement& e)
            {
                Transform* stop = m_Canvas && m_Canvas->IsAttached() ? m_Canvas->GetGameObject().GetTransformPtr() : nullptr;
                e.groupAlpha = CanvasGroup::GetAlphaBetween(transform, stop, 1.0f);
            });
    forEach(kRendererMaterials, true,
            [&](CanvasRendererSlot& slot, CanvasRenderElement& e)
            {
                const dynamic_array<int32_t>& list = slotMaterials(slot);
                const size_t count = std::min(list.size(), size_t(kMaxCanvasSubMeshes));
                // Liveness is settled here, on the main thread: the batch jobs must not read
                // the object table while objects come and go.
                uint8_t live = 0;
                for (size_t i = 0; i < size_t(kMaxCanvasSubMeshes); ++i)
                {
                    e.materials[i] = i < count ? list[i] : 0;
                    if (e.materials[i] != 0 && Object::IDToPointer(e.materials[i]))
                        live = uint8_t(live | (1u << i));
                }
                e.materialsLive = live;
                e.count = elementCount(slot);
                e.texture = m_Texture;
                e.alphaTexture = m_AlphaTexture;
            });
    m_Dirty = 0;
}

bool CanvasRenderer::ResolveCanvas()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(m_PendingCanvas, this);
    Canvas* canvas = IsAttached() ? FindCanvasUpwards(GetGameObject()) : nullptr;
    if (!canvas)
    {
        if (!m_Slot.IsAttached())
            return true;
        m_Slot.renderData->SetDirty(kCanvasElementListDirty);
        return false;
    }
    canvas->GetRenderData().SetDirty(kCanvasElementListDirty);
    if (m_Slot.IsAttached() && m_Slot.renderData != &canvas->GetRenderData())
        m_Slot.renderData->SetDirty(kCanvasElementListDirty);
    MarkElementListDirtyUpwards(canvas);
    return false;
}

void CanvasRenderer::OnTransformChanged(uint32_t changeBits)
{
    if (m_CanvasMoved)
    {
        m_CanvasMoved = 0;
        const bool pixelPerfect = m_Canvas && m_Canvas->GetRenderMode() != kCanvasWorld && m_Canvas->GetPixelPerfect();
        if ((changeBits & kInheritedFromParent) && !pixelPerfect)
        {
            MarkDirty(kRendererCanvasBounds | kRendererMatrix | kRendererClipping);
            return;
        }
    }
    bool pending = true;
    if (changeBits & kParentChanged)
        pending = ResolveCanvas();
    if ((changeBits & kSiblingOrderChanged) && m_Slot.IsAttached())
    {
        m_Slot.renderData->SetDirty(kCanvasElementListDirty);
        pending = false;
    }
    if ((changeBits & kPositionRotationScale) && m_Canvas && m_Canvas->GetRenderMode() != kCanvasWorld &&
        m_Canvas->GetPixelPerfect() && IsAttached())
    {
        MessageData data;
        SendMessageToGameObject(kOnRectTransformDimensionsChange, data);
    }
    if (pending)
        MarkDirty(kRendererRebatch | kRendererCanvasBounds | kRendererMatrix | kRendererClipping);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    MarkElementListDirtyUpwards(m_Canvas);
    m_Canvas = nullptr;
}

namespace
{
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

void InitializeClass_CanvasRenderer()
{
    RegisterMessageHandler(ClassID(CanvasRenderer), kTransformChanged, RendererTransformChanged, kMessageParamInt);
    RegisterMessageHandler(ClassID(CanvasRenderer), kOnCanvasGroupChanged, RendererGroupChanged, 0);
    RegisterMessageHandler(ClassID(CanvasRenderer), kOnCanvasHierarchyChanged, RendererHierarchyChanged, 0);
}

void CleanupClass_CanvasRenderer() {}
