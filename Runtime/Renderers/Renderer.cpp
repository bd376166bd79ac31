/*
 * Keeps renderers registered in the renderer scene and maintains their materials, sub-mesh
 * indices, bounds, sorting key and custom properties. Becoming drawable or active only queues a
 * renderer on the module's pending list; ProcessPendingRendererUpdates later empties that list and
 * lets each renderer add, refresh or remove its scene entry. Being disabled or deactivated takes a
 * registered renderer out at once. Transform and bounds changes set dirty flags, from which
 * UpdateTransformInfo rebuilds the cached matrix and boxes. InitializeClass_Renderer installs the
 * queue's processing function, and CleanupClass_Renderer uninstalls it and empties both lists.
 */
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Renderer, Component)

namespace
{
List<Renderer> s_PendingRenderers;
List<Renderer> s_DeferredRenderers;
PPtr<GameObject> s_IdentityGameObject;

constexpr int kIdentityHideFlags = 61;
constexpr uint32_t kWillRenderObjectBit = 1u << 4;
constexpr int kAwakeSkipDrawable = 1 << 0;
constexpr int kAwakeReadsSortingLayer = 0xD;

void LinkAtFront(Renderer& renderer, ListNode<Renderer>& node)
{
    // A node sits in one list at a time, and one that is already linked stays where it is. Queuing
    // a renderer that waits in the deferred list therefore does not move it to the pending one.
    if (node.IsInList())
        return;
    if (ListNode<Renderer>* first = s_PendingRenderers.front())
        node.InsertBefore(*first);
    else
        s_PendingRenderers.push_back(node);
}
} // namespace

int32_t ComputeSortingKey(uint16_t sortingLayerValue, int16_t sortingOrder)
{
    // Flipping the top bit makes unsigned layer values sort correctly as signed numbers: layer 0
    // gives the lowest keys and layer 0xFFFF the highest. Adding 32768 does the same for the
    // order, mapping -32768 to 0 and 32767 to 0xFFFF. Layer 0 with order 0 gives 0x80008000; layer
    // 1 with order -1 gives 0x80017FFF, which is greater, so the layer outweighs the order.
    const uint32_t layer = (uint32_t(sortingLayerValue) << 16) ^ 0x80000000u;
    const uint32_t order = uint32_t(int32_t(sortingOrder) + 32768) & 0xFFFFu;
    return int32_t(layer | order);
}

Renderer::Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), BaseRenderer(type), m_Materials(label), m_SubsetIndices(label)
{
    m_ReflectionProbeUsage = 1;
    m_LightProbeUsage = 1;
}

Renderer::~Renderer()
{
    ClearCustomProperties();
}

// ---- Object and Component ----

void Renderer::CleanupBeforeDestroy()
{
    // Unlinked before the base cleanup, so that no module list keeps a node of a renderer being
    // destroyed.
    m_PendingNode.RemoveFromList();
    Super::CleanupBeforeDestroy();
}

void Renderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Passing the current value changes no flag; it makes SetDrawable compare the wanted
    // registration with the actual one.
    if ((awakeMode & kAwakeSkipDrawable) == 0)
        SetDrawable(m_Drawable);
    // Bits 0, 2 and 3 each trigger the lookup, so a mode of 2 keeps the old layer value. It has to
    // come before UpdateSortingKey, which builds the key from that value.
    if (awakeMode & kAwakeReadsSortingLayer)
        if (const TagManager* tags = GetTagManager())
            m_SortingLayerValue = uint16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID)));
    // An active renderer is queued even when it is already registered, so that the next run
    // refreshes its scene node. A disabled one may be queued too; the run then finds that it
    // should not be in the scene.
    SetPendingUpdate(IsAttached() && GetGameObject().IsActive());
    UpdateSortingKey();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    ResizeSubsetIndices();
}

void Renderer::ResetFromContext()
{
    Super::ResetFromContext();
    SetMaterialCount(1);
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    // Outside the scene there is nothing to update, because UpdateSceneRegistration passes the
    // current mask when the renderer is registered.
    if (RendererScene* scene = IsInScene() ? GetRendererScenePtr() : nullptr)
        scene->SetMessageMask(m_SceneHandle, mask);
}

void Renderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    RemoveFromScene();
    m_PendingNode.RemoveFromList();
}

// ---- visibility ----

void Renderer::RendererBecameVisible()
{
    m_IsVisibleInScene = true;
    InvokeEvent(kObjectEventBecameVisible);
    MessageData data;
    SendMessageToGameObject(kBecameVisible, data);
}

void Renderer::RendererBecameInvisible()
{
    // Cleared before the message goes out, so a handler that removes the renderer from the scene
    // does not cause a second message. The message precedes the event here, the reverse of
    // becoming visible.
    m_IsVisibleInScene = false;
    MessageData data;
    SendMessageToGameObject(kBecameInvisible, data);
    InvokeEvent(kObjectEventBecameInvisible);
}

uint32_t Renderer::GetLayer() const
{
    return IsAttached() ? GetGameObject().GetLayer() : 0;
}

// ---- registration ----

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled && m_Drawable && IsAttached() && GetGameObject().IsActive();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    SetDrawable(m_Drawable);
}

void Renderer::SetDrawable(bool drawable)
{
    m_Drawable = drawable;
    const bool should = ShouldBeInScene();
    // A renderer that was queued but not yet added, and is then disabled, returns here still
    // queued. UpdateSceneRegistration tests ShouldBeInScene again, so it does not get added.
    if (should == IsInScene())
        return;
    if (!should)
    {
        RemoveFromScene();
        m_PendingNode.RemoveFromList();
        InvokeEvent(kObjectEventBecameInvisible);
    }
    else
        LinkAtFront(*this, m_PendingNode);
}

void Renderer::SetPendingUpdate(bool pending)
{
    if (pending)
        LinkAtFront(*this, m_PendingNode);
    else
        m_PendingNode.RemoveFromList();
}

void Renderer::UpdateSceneRegistration()
{
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    AddToScene();
    // Runs for newly added and already registered renderers alike, which is how a queued update
    // brings the layer and message mask up to date. The handle is tested again because AddToScene
    // leaves it invalid without a scene.
    if (RendererScene* scene = IsInScene() ? GetRendererScenePtr() : nullptr)
        scene->RefreshNode(m_SceneHandle, GetLayer(), GetGameObject().GetSupportedMessages(), 0, 0);
}

void Renderer::AddToScene()
{
    if (IsInScene())
        return;
    if (RendererScene* scene = GetRendererScenePtr())
        m_SceneHandle = scene->AddRendererWithBounds(*this);
}

void Renderer::RemoveFromScene()
{
    if (!IsInScene())
        return;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveRenderer(m_SceneHandle);
    // The handle is dropped before the invisible message is sent, so a handler that calls
    // RemoveFromScene again returns at the first test. It is dropped even when no scene exists any
    // more.
    m_SceneHandle = kInvalidSceneHandle;
    if (m_IsVisibleInScene)
        RendererBecameInvisible();
}

void ProcessPendingRendererUpdates(bool includeDeferred)
{
    if (includeDeferred)
        s_DeferredRenderers.SpliceAllTo(s_PendingRenderers);
    // The walk owns the queued renderers; whatever is queued meanwhile lands in the emptied
    // pending list and waits in the deferred one.
    List<Renderer> walking;
    s_PendingRenderers.SpliceAllTo(walking);
    // The front is read afresh on each turn, so handlers may unlink other renderers from the walk.
    // The node is unlinked before its update so that the renderer can be queued again during it.
    while (ListNode<Renderer>* node = walking.front())
    {
        node->RemoveFromList();
        node->GetData()->UpdateSceneRegistration();
    }
    s_PendingRenderers.SpliceAllTo(s_DeferredRenderers);
}

// ---- bounds and transform ----

void Renderer::BoundsChanged()
{
    m_BoundsDirty = true;
    if (RendererScene* scene = IsInScene() ? GetRendererScenePtr() : nullptr)
        scene->SetBoundsDirty(m_SceneHandle);
}

void Renderer::UpdateTransformInfo()
{
    // The world box depends on both the matrix and the local box, so both are settled first and
    // the box is then recomputed even if only one of them was dirty.
    if (m_CachedTransformDirty)
        m_CachedTransform.transformType =
            uint32_t(GetRenderingTransform().GetLocalToWorldMatrix(m_CachedTransform.worldMatrix));
    if (m_BoundsDirty)
        UpdateLocalAABB();
    m_CachedTransform.worldAABB = TransformAABBByMatrix(m_CachedTransform.localAABB, m_CachedTransform.worldMatrix);
}

Transform& Renderer::GetRenderingTransform() const
{
    // An empty index list means the renderer is outside a static batch, and it must then be
    // attached to a GameObject. The last return needs the identity transform that
    // PostInitializeClass_Renderer creates.
    if (m_SubsetIndices.empty())
        return GetGameObject().GetTransform();
    if (Transform* root = m_StaticBatchRoot)
        return *root;
    return *GetRendererIdentityTransform();
}

// ---- materials and sub-mesh indices ----

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(size_t(count), PPtr<Material>());
    ResizeSubsetIndices();
    BoundsChanged();
}

void Renderer::ResizeSubsetIndices()
{
    const size_t count = m_Materials.size();
    // An empty list stays empty, since filling it would make the renderer count as statically
    // batched.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == count)
        return;
    const size_t old = m_SubsetIndices.size();
    m_SubsetIndices.resize_uninitialized(count);
    // New entries get their own slot number: {4, 5} grown to four materials becomes {4, 5, 2, 3}.
    // Shrinking just drops the tail.
    for (size_t i = old; i < count; ++i)
        m_SubsetIndices[i] = uint32_t(i);
    BoundsChanged();
}

void Renderer::SetSubsetIndex(int index, int subMesh)
{
    if (m_SubsetIndices.empty())
    {
        // With three materials and no list, setting index 1 to 7 first makes {0, 1, 2} and then
        // {0, 7, 2}. The fill happens even when the index turns out to be outside the list.
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (index >= 0 && size_t(index) < m_SubsetIndices.size())
        m_SubsetIndices[size_t(index)] = uint32_t(subMesh);
    BoundsChanged();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices = dynamic_array<uint32_t>(m_SubsetIndices.get_memory_label());
    BoundsChanged();
}

Material* Renderer::GetInstantiatedMaterial(int index, int /*flags*/)
{
    if (index < 0)
        return nullptr;
    const int count = GetMaterialCount();
    Material* source = index < count ? static_cast<Material*>(GetMaterial(index)) : nullptr;
    Material* instance = Material::InstantiateForRenderer(source, GetInstanceID());
    // The slot already holds this renderer's instance, so there is nothing to store.
    if (index < count && source == instance)
        return instance;
    // Asking for index 4 with two materials grows the list to five; slots 2 and 3 stay null.
    if (index >= count)
        m_Materials.resize_initialized(size_t(index) + 1, PPtr<Material>());
    m_Materials[size_t(index)] = instance;
    return instance;
}

// ---- custom properties ----

ShaderPropertySheet& Renderer::GetWritableCustomProperties()
{
    if (!m_CustomProperties)
        m_CustomProperties = new ShaderPropertySheet(GetMemoryLabel());
    else if (m_CustomProperties->GetRefCount() > 1)
    {
        // Copied before the release, while this renderer's own reference still keeps the shared
        // sheet alive. Other holders go on seeing the old values. Callers should fetch the sheet
        // anew for each change, as it may have become shared since.
        ShaderPropertySheet* copy = new ShaderPropertySheet(GetMemoryLabel(), *m_CustomProperties);
        m_CustomProperties->ReleaseAndDelete();
        m_CustomProperties = copy;
    }
    return *m_CustomProperties;
}

void Renderer::ClearCustomProperties()
{
    if (m_CustomProperties)
        m_CustomProperties->ReleaseAndDelete();
    m_CustomProperties = nullptr;
}

// ---- messages ----

void Renderer::TransformChanged()
{
    m_CachedTransformDirty = true;
    // Moving the renderer also moves its world box, so the scene's bounds are marked along with
    // the matrix.
    BoundsChanged();
}

void Renderer::LayersChanged()
{
    if (RendererScene* scene = IsInScene() ? GetRendererScenePtr() : nullptr)
        scene->SetLayer(m_SceneHandle, GetLayer());
}

// ---- module ----

Transform* GetRendererIdentityTransform()
{
    GameObject* gameObject = s_IdentityGameObject;
    return gameObject ? gameObject->GetTransformPtr() : nullptr;
}

namespace
{
void RendererTransformChanged(Object* receiver, int, MessageData&)
{
    // The cast relies on the handler being registered for the Renderer class, which
    // InitializeClass_Renderer does.
    static_cast<Renderer*>(receiver)->TransformChanged();
}
void RendererLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->LayersChanged();
}
} // namespace

bool GetRendererWorldAABB(const GameObject& gameObject, AABB& bounds)
{
    bounds = AABB::zero;
    auto* renderer = static_cast<Renderer*>(gameObject.FindComponentDerivedFrom(ClassID(Renderer)));
    Transform* transform = gameObject.GetTransformPtr();
    if (!renderer || !transform)
        return false;
    // Must come before the emptiness test, because this call brings the cached local box up to
    // date.
    const AABB& world = renderer->GetWorldAABB();
    if (renderer->GetCachedTransform().localAABB.IsEmpty())
        return false;
    // Going through the world box can enlarge the result: a cube of half-extent 1 turned by 45
    // degrees about one axis has a world half-extent of about 1.41 across that axis, and turning
    // that box back gives 2.
    bounds = TransformAABBByMatrix(world, transform->GetWorldToLocalMatrix());
    return true;
}

void InitializeClass_Renderer()
{
    RegisterMessageHandler(ClassID(Renderer), kTransformChanged, RendererTransformChanged, kMessageParamInt);
    RegisterMessageHandler(ClassID(Renderer), kLayersChanged, RendererLayersChanged, kMessageParamNone);
    SetPendingRendererUpdateFunction(&ProcessPendingRendererUpdates);
    InitializeRendererAnimationBindings();
}

void PostInitializeClass_Renderer()
{
    GameObject& gameObject =
        CreateGameObjectWithHideFlags("RendererIdentityTransform", true, kIdentityHideFlags, "Transform", nullptr);
    s_IdentityGameObject = &gameObject;
}

void CleanupClass_Renderer()
{
    // Forgotten, not destroyed: the object table is torn down with everything in it.
    SetPendingRendererUpdateFunction(nullptr);
    CleanupRendererAnimationBindings();
    s_IdentityGameObject = PPtr<GameObject>();
    s_PendingRenderers.clear();
    s_DeferredRenderers.clear();
}

// One Transfer body serves all six stream types below, so a change to it affects writing, reading,
// reference remapping and type trees together.
template void Renderer::Transfer(StreamedBinaryWriter&);
template void Renderer::Transfer(StreamedBinaryReader&);
template void Renderer::Transfer(PPtrRemapper&);
template void Renderer::Transfer(TypeTreeGenerator&);
template void Renderer::Transfer(SwappingStreamedBinaryReader&);
template void Renderer::Transfer(SafeBinaryReader&);
