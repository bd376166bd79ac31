/*
 * Destroys objects at once and frees memory in batches. DestroyObjectImmediate sorts by kind: a
 * component is checked, deactivated and taken off its GameObject, while a GameObject goes with its
 * whole hierarchy, which is deactivated, prepared and counted, then collected into batches. A
 * batch runs through BeginDeleteBatch, AddToDeleteBatch and EndDeleteBatch. Ending it unregisters
 * the objects on the calling thread under the table lock; the memory is then freed by the delete
 * thread if one runs, otherwise on the spot.
 */
#include "Runtime/Objects/DestroyObject.h"

#include <atomic>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr uint32_t kStreamSize = 0x100000;
constexpr int kDeactivateForDestroy = 1;
constexpr int kDeactivateHierarchyForDestroy = 2;

const char* const kDestroyedTwice =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kGameObjectActivating = "Cannot destroy GameObject while it is being activated or deactivated.";

// The stream carries one message per batch: a slot count, then that many object pointers. The main
// thread writes and the delete thread reads.
struct BatchDeleteThread
{
    Thread thread;
    CrossThreadStreamBuffer stream;
};

BatchDeleteThread* s_DeleteThread = nullptr;
// Atomic because it is set on one thread while FreeBatch may be loading it on the delete thread.
std::atomic<DeleteBatchListener> s_Listener{nullptr};
// Slots of a batch when no thread runs; batches never nest, so one set suffices.
Object* s_InlineSlots[kMaxDeleteBatchSize];

// The listener sees the pointers before any memory is freed. The count is the batch's capacity, so
// null slots can be among them.
void FreeBatch(Object* const* objects, uint32_t count)
{
    if (DeleteBatchListener listener = s_Listener.load())
        listener(objects, count);
    for (uint32_t i = 0; i < count; ++i)
        if (objects[i])
            DeleteObjectMemoryOnly(objects[i]);
}

void* BatchDeleteThreadMain(void* userData)
{
    CrossThreadStreamBuffer& stream = static_cast<BatchDeleteThread*>(userData)->stream;
    for (;;)
    {
        const uint32_t count = stream.ReadValueType<uint32_t>();
        if (count == 0)
            break;
        auto* objects =
            static_cast<Object* const*>(stream.GetReadDataPointer(size_t(count) * sizeof(Object*), sizeof(Object*)));
        if (objects)
            FreeBatch(objects, count);
        // The slots lie inside the stream's buffer, so they are given back after FreeBatch has
        // finished with them.
        stream.ReleaseReadData();
    }
    stream.ReleaseReadData();
    return nullptr;
}

void LogError(const char* message, int instanceID) { LogMessage(message, 0, "", __LINE__, kError, instanceID); }

GameObject* GameObjectOf(Transform& transform) { return transform.GetGameObjectPtr(); }

// Prepares parents before children and adds up the slots needed: a root with 3 components and a
// child with 2 count 4 + 3 = 7. A GameObject being activated adds nothing, nor does its subtree.
void PrepareHierarchy(GameObject& gameObject, size_t& count)
{
    if (gameObject.IsActivating())
    {
        LogError(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    gameObject.PrepareForDestroy();
    count += size_t(gameObject.GetComponentCount()) + 1;
    if (Transform* transform = gameObject.GetTransformPtr())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = GameObjectOf(transform->GetChild(i)))
                PrepareHierarchy(*child, count);
}

// Children before parents. A GameObject in the middle of its own activation survives with
// its whole subtree (it was not prepared either), cut loose from the parent being freed.
void BatchHierarchy(GameObject& gameObject, DeleteBatch& batch)
{
    Transform* transform = gameObject.GetTransformPtr();
    if (gameObject.IsActivating())
    {
        if (transform)
        {
            transform->DetachFromParentList(true);
            transform->SetParentInternal(nullptr);
        }
        LogError(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    if (transform)
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = GameObjectOf(transform->GetChild(i)))
                BatchHierarchy(*child, batch);
    // The components go in ahead of their GameObject, and slots are unregistered and freed in this
    // order.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        AddToDeleteBatch(&gameObject.GetComponentAtIndex(i), batch);
    AddToDeleteBatch(&gameObject, batch);
}

// The refusals come first and leave the component untouched. After them, deactivation and
// OnBeforeDestroy may run code that destroys the component itself, so each is followed by a fresh
// lookup.
void DestroyComponentImmediate(Component& component, bool skipRemovalCheck)
{
    const ScriptComponentHooks& scripting = GetScriptComponentHooks();
    if (component.GetCachedClassID() == ClassID(MonoBehaviour) && scripting.isBeingDestroyed &&
        scripting.isBeingDestroyed(component))
    {
        LogError(kDestroyedTwice, 0);
        return;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    // With no GameObject there is no owner to consult, deactivate or leave, so the checks below do
    // not apply.
    if (!gameObject)
    {
        component.OnBeforeDestroy();
        DeleteObject(&component);
        return;
    }
    const int id = component.GetInstanceID();
    if (IsDestroyImmediateForbidden())
    {
        LogError("Destroying components immediately is not permitted during physics trigger/contact, animation "
                 "event callbacks or OnValidate. You must use Destroy instead.",
                 id);
        return;
    }
    if (gameObject->IsDestroying())
    {
        LogError(kDestroyedTwice, 0);
        return;
    }
    if (gameObject->IsActivating())
    {
        LogError("Cannot destroy Component while GameObject is being activated or deactivated.",
                 gameObject->GetInstanceID());
        return;
    }
    // The flag skips just the dependency check; the other refusals, RectTransform included, still
    // hold.
    if (!skipRemovalCheck)
    {
        EngineString error;
        if (!CanRemoveComponent(component, &error))
        {
            if (!error.empty())
                LogError(error.c_str(), id);
            return;
        }
    }
    if (component.GetCachedClassID() == ClassID(RectTransform))
    {
        LogError(FormatString("Can't destroy RectTransform component of '%s'. If you want to destroy the game object, "
                              "please call 'Destroy' on the game object instead. Destroying the RectTransform "
                              "component is not allowed.",
                              gameObject->GetName())
                     .c_str(),
                 id);
        return;
    }
    if (gameObject->IsActive())
    {
        component.Deactivate(kDeactivateForDestroy);
        // Looks the saved ID up and compares addresses, so a component that has already been freed
        // is not dereferenced.
        if (Object::IDToPointer(id) != &component)
            return;
    }
    component.OnBeforeDestroy();
    if (Object::IDToPointer(id) != &component)
        return;
    // Owner and index are read after the callbacks, which may have changed either. The component
    // must leave the owner's list before the delete, or the list would keep a dangling pointer.
    GameObject* owner = component.GetGameObjectPtr();
    const int index = owner ? owner->GetComponentIndex(&component) : -1;
    if (index < 0)
        LogError("Component Removing internal failure", id);
    else
        owner->RemoveComponentAtIndex(index);
    DeleteObject(&component);
}

void DestroyGameObjectImmediate(GameObject& gameObject)
{
    const int id = gameObject.GetInstanceID();
    if (IsDestroyImmediateForbidden())
    {
        LogError("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                 "event callbacks or OnValidate. You must use Destroy instead.",
                 id);
        return;
    }
    if (gameObject.IsDestroying())
    {
        LogError(kDestroyedTwice, 0);
        return;
    }
    // The activation test covers the object and its direct parent; a missing transform, parent or
    // parent GameObject counts as not activating.
    const Transform* transform = gameObject.GetTransformPtr();
    const Transform* parent = transform ? transform->GetParent() : nullptr;
    if (gameObject.IsActivating() || (parent && parent->GetGameObjectPtr() && parent->GetGameObject().IsActivating()))
    {
        LogError(kGameObjectActivating, id);
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}
} // namespace

void DestroyObjectImmediate(Object* object, bool skipRemovalCheck)
{
    if (!object)
        return;
    // Exact kinds matter in this order: components and GameObjects have owners or hierarchies to
    // settle, an AssetBundle is refused, and anything else is deleted directly.
    if (object->IsDerivedFrom(ClassID(Component)))
        DestroyComponentImmediate(*static_cast<Component*>(object), skipRemovalCheck);
    else if (object->IsDerivedFrom(ClassID(GameObject)))
        DestroyGameObjectImmediate(*static_cast<GameObject*>(object));
    else if (object->GetCachedClassID() == ClassID(AssetBundle))
        LogError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
                 "AssetBundle.",
                 object->GetInstanceID());
    else
        DeleteObject(object);
}

namespace
{
// A destroy that falls due ends as the immediate one does: a component leaves its game object
// (a bare delete left it listed there), a game object takes its hierarchy with it.
void DestroyWhenDue(Object* object)
{
    // Passing false keeps the dependency check, so a delayed destroy can still be refused when it
    // falls due.
    if (dynamic_cast<Component*>(object) || dynamic_cast<GameObject*>(object))
        DestroyObjectImmediate(object, false);
    else
        DeleteObject(object);
}
// The variable exists for its initialiser, which installs the function during static
// initialisation. The pointer it sets is constant-initialised to null, so the order in which
// source files are initialised does not matter.
const bool s_DelayedDestroyInstalled = (SetDelayedDestroyFunction(&DestroyWhenDue), true);
} // namespace

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    const int id = gameObject.GetInstanceID();
    // Comes before any preparation, so disable calls still see the complete hierarchy.
    gameObject.Deactivate(kDeactivateHierarchyForDestroy);
    // A disable call may have destroyed it already.
    if (Object::IDToPointer(id) != &gameObject)
        return;
    size_t count = 0;
    PrepareHierarchy(gameObject, count);
    if (Transform* transform = gameObject.GetTransformPtr())
        transform->DetachFromParentList(true);
    // Any prepared GameObject counts at least 1, so 0 means the root itself was being activated.
    if (count == 0)
        return;
    DeleteBatch batch;
    BeginDeleteBatch(batch, count);
    BatchHierarchy(gameObject, batch);
    EndDeleteBatch(batch);
}

void BeginDeleteBatch(DeleteBatch& batch, size_t objectCount)
{
    const uint32_t capacity = objectCount < kMaxDeleteBatchSize ? uint32_t(objectCount) : kMaxDeleteBatchSize;
    batch = DeleteBatch();
    // An empty batch is never written: a count of 0 would end the thread.
    if (capacity == 0)
        return;
    Object** slots = s_InlineSlots;
    if (s_DeleteThread)
    {
        CrossThreadStreamBuffer& stream = s_DeleteThread->stream;
        // The capacity is written before the number of objects is known, so the reader will take
        // that many slots whatever the final count. EndDeleteBatch must follow to fill the rest
        // and submit.
        stream.WriteValueType<uint32_t>(capacity);
        // Size and alignment must match the read in BatchDeleteThreadMain, or the two sides would
        // disagree on where the slots begin.
        slots = static_cast<Object**>(stream.GetWriteDataPointer(size_t(capacity) * sizeof(Object*), sizeof(Object*)));
    }
    batch.capacity = capacity;
    batch.count = 0;
    batch.slots = slots;
}

void AddToDeleteBatch(Object* object, DeleteBatch& batch)
{
    if (object->IsPersistent())
    {
        const PersistentObjectHooks& hooks = GetPersistentObjectHooks();
        if (hooks.makeObjectUnpersistent)
            hooks.makeObjectUnpersistent(object->GetInstanceID(), 1);
    }
    // A full batch is sent off and a new one of maximum size begun, so callers may add more than
    // they announced. A batch begun with 0 objects also lands here on its first add: ending it
    // does nothing, and the new one has slots.
    if (batch.count == batch.capacity)
    {
        EndDeleteBatch(batch);
        BeginDeleteBatch(batch, kMaxDeleteBatchSize);
    }
    batch.slots[batch.count++] = object;
}

void EndDeleteBatch(DeleteBatch& batch)
{
    // Nothing was reserved or the batch has already ended, so there is nothing to submit.
    if (!batch.slots)
    {
        batch = DeleteBatch();
        return;
    }
    {
        ObjectTableLock lock;
        for (uint32_t i = 0; i < batch.count; ++i)
            if (batch.slots[i])
                Object::UnregisterAndCleanup(batch.slots[i]);
        // Unused slots hold leftovers, and FreeBatch walks the full capacity. With capacity 8 and
        // count 5, slots 5 to 7 become null and are skipped.
        for (uint32_t i = batch.count; i < batch.capacity; ++i)
            batch.slots[i] = nullptr;
    }
    // Once submitted, the slots belong to the delete thread. It must not be started or stopped
    // between begin and end, since the slots were chosen by the same test.
    if (s_DeleteThread)
        s_DeleteThread->stream.SubmitWrites();
    else
        FreeBatch(batch.slots, batch.capacity);
    batch.slots = nullptr;
    batch.count = batch.capacity = 0;
}

// Splits the list into batches of at most kMaxDeleteBatchSize. IDs that resolve to nothing leave a
// null slot, which is skipped later. Each batch resolves all its IDs before unregistering the
// first, so an ID must not occur twice. Slots are filled directly, without the persistence step of
// AddToDeleteBatch.
void DeleteObjectsBatched(const int* instanceIDs, size_t count)
{
    while (count > 0)
    {
        DeleteBatch batch;
        BeginDeleteBatch(batch, count);
        {
            ObjectTableLock lock;
            for (uint32_t i = 0; i < batch.capacity; ++i)
                batch.slots[i] = Object::IDToPointer(instanceIDs[i]);
        }
        batch.count = batch.capacity;
        instanceIDs += batch.capacity;
        count -= batch.capacity;
        EndDeleteBatch(batch);
    }
}

void StartBatchDeleteThread()
{
    if (s_DeleteThread)
        return;
    s_DeleteThread = ORVEX_NEW(BatchDeleteThread, kMemGarbageCollector)();
    // The stream must exist before the thread starts, as reading from it is the first thing the
    // thread does.
    s_DeleteThread->stream.Create(CrossThreadStreamBuffer::kModeThreaded, kStreamSize);
    s_DeleteThread->thread.SetName("BatchDeleteObjects");
    s_DeleteThread->thread.SetPriority(kBelowNormalPriority);
    s_DeleteThread->thread.Start(BatchDeleteThreadMain, s_DeleteThread);
}

void StopBatchDeleteThread()
{
    if (!s_DeleteThread)
        return;
    // A count of 0 ends the thread's loop. It is read after the batches submitted earlier, so
    // those are freed before Join returns and the stream is deleted.
    s_DeleteThread->stream.WriteValueType<uint32_t>(0);
    s_DeleteThread->stream.SubmitWrites();
    s_DeleteThread->thread.Join(true);
    ORVEX_DELETE(s_DeleteThread, kMemGarbageCollector);
    s_DeleteThread = nullptr;
}

bool IsBatchDeleteThreadRunning() { return s_DeleteThread != nullptr; }

// The listener is called on the delete thread when one runs, so it must tolerate that; null turns
// it off.
void SetDeleteBatchListener(DeleteBatchListener listener) { s_Listener.store(listener); }
