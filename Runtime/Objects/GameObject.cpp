/*
 * Keeps a GameObject's component list, active state, message mask and place in the active lists
 * consistent with each other. Activation first walks the Transform hierarchy, refreshing cached
 * states and deactivating components on the way, and wakes the newly active ones from a queue once
 * the walk is over. Changes to the component list recompute the message mask, which components are
 * told about when it differs. After loading, CheckConsistency repairs the list in ordered passes
 * that end with one Transform at index 0, which the hierarchy code relies on.
 */
#include "Runtime/Objects/GameObject.h"

#include "Runtime/Serialize/AwakeAfterLoadQueue.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(GameObject, EditorExtension)

namespace Orvex
{
// ---- the active lists ----

void GameObject::ActiveListNode::InsertBefore(ActiveListNode& position)
{
    // Unlinking first keeps a node in at most one list, so a listed node can be moved directly.
    // Inserting before a sentinel appends at the tail, because the sentinel's prev is the last
    // node.
    RemoveFromList();
    prev = position.prev;
    next = &position;
    prev->next = this;
    position.prev = this;
}

// A null next marks a node that is in no list, so a second call does nothing. The pointers are
// cleared at the end to restore that mark.
void GameObject::ActiveListNode::RemoveFromList()
{
    if (!next)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

ActiveGameObjectLists::ActiveGameObjectLists()
{
    // An empty list is a sentinel linked to itself. Insertion and removal therefore always find
    // two neighbours and need no null checks.
    tagged.prev = tagged.next = &tagged;
    untagged.prev = untagged.next = &untagged;
}

static ActiveGameObjectLists* s_ActiveLists = nullptr;

ActiveGameObjectLists& GetActiveGameObjectLists()
{
    if (!s_ActiveLists)
        s_ActiveLists = ORVEX_NEW(ActiveGameObjectLists, kMemBaseObject)();
    return *s_ActiveLists;
}

// Leaves every node marked as unlinked, so a GameObject that outlives the lists does not write to
// a freed sentinel from its destructor.
static void UnlinkAll(GameObject::ActiveListNode& sentinel)
{
    while (sentinel.next != &sentinel)
        sentinel.next->RemoveFromList();
}

// ---- the activation queue ----

// Newly active components wake together after the walk, in the class order of the loading
// queue: rigid bodies and 2D colliders before other components, animators after them,
// scripts last by execution order.
class ActivationQueue : public AwakeAfterLoadQueue
{
public:
    ActivationQueue() : AwakeAfterLoadQueue(kMemTempAlloc) {}

    void AwakeAll(int awakeMode) { AwakeAllInExecutionOrder(awakeMode, false); }
};

// ---- construction ----

GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(label), m_Layer(0), m_Tag(0), m_IsActive(0),
      m_IsActiveCached(kActiveNotComputed), m_IsDestroying(0), m_ActivationRunning(0), m_SupportedMessages(0)
{
    m_ActiveListNode.owner = this;
}

GameObject::~GameObject()
{
    // A GameObject destroyed while listed must not leave a dangling node in the list.
    m_ActiveListNode.RemoveFromList();
}

void GameObject::Reset()
{
    // The name, the active switch and the component list are not touched here.
    EditorExtension::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name) { m_Name.Assign(name, GetMemoryLabel()); }

void GameObject::SetHideFlags(int flags)
{
    EditorExtension::SetHideFlags(flags);
    for (const ComponentPair& pair : m_Component)
        if (pair.component)
            pair.component->SetHideFlags(flags);
}

void GameObject::AwakeAfterLoad(int awakeMode)
{
    UpdateMessageMask();
    UpdateActiveGameObjectList();
}

// ---- transfer ----

template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    // A copy in memory skips the component list, so the destination keeps its own components; the
    // layer, name, tag and switch still go through.
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if (!transfer.IsPerformingCopyInMemory())
    {
        // A read or a reference remap may give the list other components.
        ComponentListChanged();
        transfer.Transfer(m_Component, "m_Component", kMetaFlagsHierarchyReference);
        if (transfer.IsReading())
            FixUpReadComponentList();
    }
    transfer.Transfer(m_Layer, "m_Layer");

    // The name travels as a std::string, and SetName runs only when the text read differs from the
    // present one, which spares a needless assignment.
    std::string name = m_Name.c_str();
    transfer.Transfer(name, "m_Name");
    transfer.Align();
    if (transfer.IsReading() && name != m_Name.c_str())
        SetName(name.c_str());

    transfer.Transfer(m_Tag, "m_Tag");
    bool active = m_IsActive != 0;
    transfer.Transfer(active, "m_IsActive");
    if (transfer.IsReading())
    {
        // Older layouts had no own switch that could be off in a file.
        if (transfer.IsVersionAtMost(3) && IsPersistent())
            active = true;
        m_IsActive = active ? 1 : 0;
        // The cached state was derived from the old switch, so it is dropped and worked out again
        // on demand. No component is woken or deactivated here.
        m_IsActiveCached = kActiveNotComputed;
        HierarchyChanged();
    }
}
ORVEX_INSTANTIATE_TRANSFER(GameObject)

void GameObject::FixUpReadComponentList()
{
    // Lookups cast by the entry's class ID (the Transform at index 0 above all), so a stored
    // class ID must not outlive the read when it disagrees with the object it names. Null
    // entries keep theirs: the consistency check names them in its messages.
    for (ComponentPair& pair : m_Component)
        if (pair.component)
            pair.classID = pair.component->GetCachedClassID();
}

// ---- lookups ----

Component* GameObject::FindComponentOfExactClass(ClassIDType classID) const
{
    // The first matching entry decides, even if its component is null; later entries of the same
    // class are then not considered.
    for (const ComponentPair& pair : m_Component)
        if (pair.classID == classID)
            return pair.component;
    return nullptr;
}

Component* GameObject::FindComponentDerivedFrom(ClassIDType classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (Object::IsDerivedFromClassID(pair.classID, classID))
            return pair.component;
    return nullptr;
}

// For any class but MonoBehaviour the script is ignored and the lookup is by class. For
// MonoBehaviour the script's class must be resolved through the hooks, and the first component
// whose script class is that class or derives from it, as isSubclassOf judges, is returned. With a
// hook or the script missing, the result is null.
Component* GameObject::FindComponentWithScript(ClassIDType classID, Object* script) const
{
    if (classID != CLASS_MonoBehaviour)
        return FindComponentDerivedFrom(classID);
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    if (!script || !script->IsDerivedFrom(CLASS_MonoScript) || !hooks.getScriptClass ||
        !hooks.getComponentScriptClass || !hooks.isSubclassOf)
        return nullptr;
    ScriptingClassPtr scriptClass = hooks.getScriptClass(script);
    if (!scriptClass)
        return nullptr;
    for (const ComponentPair& pair : m_Component)
    {
        if (!Object::IsDerivedFromClassID(pair.classID, CLASS_MonoBehaviour))
            continue;
        ScriptingClassPtr componentClass = hooks.getComponentScriptClass(*pair.component);
        if (componentClass && hooks.isSubclassOf(componentClass, scriptClass))
            return pair.component;
    }
    return nullptr;
}

int GameObject::CountDerivedComponents(ClassIDType classID) const
{
    int count = 0;
    for (const ComponentPair& pair : m_Component)
        if (Object::IsDerivedFromClassID(pair.classID, classID))
            ++count;
    return count;
}

Component* GameObject::FindConflictingComponent(const ClassIDType* conflicts, int count) const
{
    // The component order decides, not the order of conflicts: with conflicts {A, B} and a list
    // holding B before A, the B component is returned.
    for (const ComponentPair& pair : m_Component)
        for (int i = 0; i < count; ++i)
            if (Object::IsDerivedFromClassID(pair.classID, conflicts[i]))
                return pair.component;
    return nullptr;
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return int(i);
    return -1;
}

// ---- changing the list ----

void GameObject::RemoveEntry(size_t index)
{
    // Later entries move down one place instead of the last one filling the gap, so the component
    // order is kept: removing index 1 of four moves 2 and 3 to 1 and 2. The index must be in
    // range, and the removed component's back reference is left to the caller.
    ComponentListChanged();
    for (size_t i = index + 1; i < m_Component.size(); ++i)
        m_Component[i - 1] = m_Component[i];
    m_Component.pop_back();
}

// Appends the component and sets its back reference, but neither wakes it nor updates the message
// mask; that is up to the caller.
void GameObject::AddComponentWithoutAwake(Component* component)
{
    ComponentListChanged();
    m_Component.push_back(ComponentPair{component->GetCachedClassID(), component});
    component->SetGameObjectInternal(this);
}

void GameObject::AddComponentInternal(Component* component)
{
    // The component is listed and knows its owner before it wakes, so its awake code can already
    // reach the GameObject. The mask comes last, so it includes messages the component starts to
    // support while waking.
    AddComponentWithoutAwake(component);
    component->SetHideFlags(GetHideFlags());
    component->AwakeAfterLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    UpdateMessageMask();
}

// An index out of range is ignored. The entry and back reference are gone before the message goes
// out, so the remaining components receive it and the removed one does not, though it is passed
// along as the data.
void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || size_t(index) >= m_Component.size())
        return;
    Component* removed = m_Component[size_t(index)].component;
    RemoveEntry(size_t(index));
    if (removed)
        removed->SetGameObjectInternal(nullptr);
    MessageData data;
    data.SetData(static_cast<Object*>(removed), ClassID(Component));
    SendMessageToComponents(kDidRemoveComponent, data);
    UpdateMessageMask();
}

// ---- properties ----

void GameObject::SetLayer(uint32_t layer)
{
    // The parameter is unsigned, so a negative argument wraps to a large value and is refused here
    // too. A refused layer changes nothing and sends no message.
    if (layer >= 32)
    {
        LogMessage("A game object can only be in one layer. The layer needs to be in the range [0...31]", 0, "",
                   __LINE__, kError, GetInstanceID());
        return;
    }
    m_Layer = layer;
    MessageData data;
    SendMessageToComponents(kLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // Whether the tag is zero selects the list, so an active object must be linked anew after a
    // change.
    UpdateActiveGameObjectList();
    MessageData data;
    SendMessageToComponents(kLayersChanged, data);
}

// An object is active when its own switch is on, it is not persistent, and its parent, if that has
// a GameObject, is active. The own result is cached first and overwritten once the parent has
// answered: with the switch on under an inactive parent, the cache goes from 1 to 0. A
// switched-off object never asks its parent.
bool GameObject::ComputeIsActive() const
{
    const bool own = m_IsActive && !IsPersistent();
    m_IsActiveCached = own ? 1 : 0;
    const Transform* transform = GetTransformPtr();
    const Transform* parent = transform ? transform->GetParent() : nullptr;
    if (!parent || !parent->GetGameObjectPtr() || !own)
        return own;
    const bool result = parent->GetGameObject().IsActive();
    m_IsActiveCached = result ? 1 : 0;
    return result;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

// Under an inactive parent this still turns the switch on, but the walk computes the same inactive
// state as before and wakes nothing. The object then becomes active together with its parent.
void GameObject::Activate()
{
    if (IsActive())
        return;
    m_IsActive = 1;
    ActivateRecursively(kNormalDeactivate);
}

void GameObject::Deactivate(int deactivateMode)
{
    // Already inactive, perhaps through a parent: turning the switch off changes no effective
    // state, so no walk is needed. It does keep the object off when the parent is activated later.
    if (!IsActive())
    {
        m_IsActive = 0;
        return;
    }
    m_IsActive = 0;
    ActivateRecursively(deactivateMode);
}

void GameObject::ActivateAfterParentChange()
{
    // With no computed state there is no earlier activation to correct; the state will be worked
    // out under the new parent when it is first needed.
    if (m_IsActiveCached != kActiveNotComputed)
        ActivateRecursively(kNormalDeactivate);
}

void GameObject::ActivateRecursively(int deactivateMode)
{
    // Waking waits until the whole hierarchy has been walked, so awake code sees up-to-date active
    // states in parents and children alike.
    ActivationQueue queue;
    ActivateAwakeRecursively(deactivateMode, queue);
    queue.AwakeAll(kActivateAwakeFromLoad);
}

void GameObject::ActivateAwakeRecursively(int deactivateMode, ActivationQueue& queue)
{
    // The flag is set while this object's walk runs, so component or child code that tries to
    // switch the same object again is refused with an error instead of recursing into a
    // half-finished walk.
    if (m_ActivationRunning)
    {
        LogMessage("GameObject is already being activated or deactivated.", 0, "", __LINE__, kError,
                   GetInstanceID());
        return;
    }
    m_ActivationRunning = 1;
    HierarchyChanged();

    bool changed;
    bool active;
    if (m_IsActiveCached == kActiveNotComputed)
    {
        // A state computed for the first time counts as a change, even when it is inactive; the
        // components then get a Deactivate call.
        active = IsActive();
        changed = true;
    }
    else
    {
        const uint8_t old = m_IsActiveCached;
        // The cache must be cleared before asking, or IsActive could answer with the old value.
        // Example: the cache holds 1 and the parent has just gone inactive, so old is 1, active is
        // false, and changed becomes true.
        m_IsActiveCached = kActiveNotComputed;
        active = IsActive();
        changed = old != (active ? 1 : 0);
    }

    // Children come after this object's state is refreshed, since theirs depends on it, but before
    // its own components are handled. Deactivation thus runs from the leaves up.
    if (Transform* transform = GetTransformPtr())
    {
        // By index: a child's deactivation code may change the child list.
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            Transform& child = transform->GetChild(i);
            if (child.GetGameObjectPtr())
                child.GetGameObject().ActivateAwakeRecursively(deactivateMode, queue);
        }
    }

    if (changed)
    {
        if (active)
        {
            for (size_t i = 0; i < m_Component.size(); ++i)
            {
                if (Component* component = m_Component[i].component)
                {
                    component->SetGameObjectInternal(this);
                    queue.Add(*component);
                }
            }
            // The object is listed during the walk, so it can already be found in its active list
            // when the queued components wake.
            UpdateActiveGameObjectList();
        }
        else
        {
            // The node stays linked until the components have been deactivated. The size is read
            // again each round because their code may change the list.
            for (size_t i = 0; i < m_Component.size(); ++i)
                if (Component* component = m_Component[i].component)
                    component->Deactivate(deactivateMode);
            m_ActiveListNode.RemoveFromList();
        }
    }
    m_ActivationRunning = 0;
}

// ---- messages ----

void GameObject::SendMessageToComponents(const MessageIdentifier& message, MessageData& data)
{
    // Without a handler, or with a negative message index, nothing is sent.
    const MessageHandler* handler = GetMessageHandlerPtr();
    if (!handler || message.messageIndex < 0)
        return;
    // The count is re-read after every call: handlers may add or remove components.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component;
        if (!component)
            continue;
        // The entry's class ID, as the lookups use: a component with no handler is not touched.
        const ClassIDType classID = m_Component[i].classID;
        if (handler->HasMessageCallback(classID, message.messageIndex))
            handler->HandleMessage(component, classID, message.messageIndex, data);
    }
}

bool GameObject::HasMessageReceiver(const MessageIdentifier& message) const
{
    const MessageHandler* handler = GetMessageHandlerPtr();
    if (!handler || message.messageIndex < 0)
        return false;
    for (const ComponentPair& pair : m_Component)
    {
        if (!pair.component)
            continue;
        // Having a callback for the class is not enough: the handler is also asked about the
        // individual component, so two components of one class may give different answers.
        const ClassIDType classID = pair.component->GetCachedClassID();
        if (handler->HasMessageCallback(classID, message.messageIndex) &&
            handler->WillHandleMessage(pair.component, classID, message.messageIndex))
            return true;
    }
    return false;
}

void GameObject::ComputeMessageMask()
{
    // The mask is the union of what the components support: 0x1 and 0x4 give 0x5.
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Component)
        if (pair.component)
            mask |= pair.component->GetSupportedMessages();
    m_SupportedMessages = mask;
}

// Clearing the mask first means an object being destroyed ends with zero and its components are
// not notified. Otherwise they hear of the new mask only if it differs from the old one, so
// replacing a component with one supporting the same messages causes no calls.
void GameObject::UpdateMessageMask()
{
    const uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    ComputeMessageMask();
    if (m_SupportedMessages == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component)
            component->SupportedMessagesDidChange(m_SupportedMessages);
}

// ---- other ----

void GameObject::UpdateActiveGameObjectList()
{
    // The object is unlinked whatever its state, so an inactive one ends up in no list. An active
    // one goes to the tail of its list, even if it was already in that list.
    m_ActiveListNode.RemoveFromList();
    if (!IsActive())
        return;
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    m_ActiveListNode.InsertBefore(m_Tag != 0 ? lists.tagged : lists.untagged);
}

void GameObject::PrepareForDestroy()
{
    // Set before the components are told, so that if their code removes components,
    // UpdateMessageMask leaves the mask at zero and skips its notifications.
    m_IsDestroying = 1;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component)
            component->OnBeforeDestroy();
}

// Components are not copied. The destination's cached state is dropped because it belonged to the
// old switch, but the destination is neither woken nor relisted here.
void GameObject::CopyBasicFieldsTo(GameObject& destination) const
{
    destination.m_Layer = m_Layer;
    destination.m_Tag = m_Tag;
    destination.m_IsActive = m_IsActive;
    destination.m_Name = m_Name;
    destination.m_IsActiveCached = kActiveNotComputed;
    HierarchyChanged();
}

// ---- consistency repair after loading ----

static void LogForGameObject(const EngineString& message, const GameObject& gameObject)
{
    LogMessage(message.c_str(), 0, "", __LINE__, kError, gameObject.GetInstanceID());
}

void GameObject::CheckConsistency()
{
    EditorExtension::CheckConsistency();

    // 1. The same component listed more than once.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // Null entries share ID 0, so several of them count as duplicates and shrink to one. j
        // advances only when an entry is kept: in [T, A, A, B] removing index 2 moves B there, and
        // it is examined next.
        const int id = m_Component[i].component ? m_Component[i].component->GetInstanceID() : 0;
        for (size_t j = i + 1; j < m_Component.size();)
        {
            const int other = m_Component[j].component ? m_Component[j].component->GetInstanceID() : 0;
            if (other != id)
            {
                ++j;
                continue;
            }
            LogForGameObject(FormatString("Object %s (named '%s') has multiple entries of the same %s component. "
                                          "Removing it!",
                                          GetClassName(), GetName(), Object::ClassIDToString(m_Component[j].classID)),
                             *this);
            RemoveEntry(j);
        }
    }

    // 2. Components that could not be loaded.
    for (size_t i = 0; i < m_Component.size();)
    {
        const int id = m_Component[i].component ? m_Component[i].component->GetInstanceID() : 0;
        if (DoesObjectWithInstanceIDExist(id))
        {
            ++i;
            continue;
        }
        // Class 17 is no longer a class: its entries of old files go away without a word.
        if (m_Component[i].classID == 17)
            DestroyInstanceIDSilently(id);
        else
            LogForGameObject(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                                          Object::ClassIDToString(m_Component[i].classID)),
                             *this);
        RemoveEntry(i);
    }

    // 3. Class IDs from the components themselves.
    ComponentListChanged();
    // This has to precede the Transform pass, which recognises Transforms by the entry's class ID.
    for (ComponentPair& pair : m_Component)
        if (pair.component)
            pair.classID = pair.component->GetCachedClassID();

    // 4. Back references.
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        if (!component)
        {
            LogForGameObject(FormatString("Failed to load component (%s)! Removing it!",
                                          Object::ClassIDToString(m_Component[i].classID)),
                             *this);
            RemoveEntry(i);
            continue;
        }
        GameObject* owner = component->GetGameObjectPtr();
        if (owner && owner != this)
        {
            LogForGameObject(FormatString("Failed to load component (%s)! Removing it!", component->GetClassName()),
                             *this);
            // The component belongs to another GameObject, so only the entry here is dropped; its
            // back reference stays and it is not deleted.
            component->SetHideFlags(0x3D);
            RemoveEntry(i);
            continue;
        }
        if (!owner)
        {
            component->SetGameObjectInternal(this);
            LogForGameObject(
                FormatString("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName()),
                *this);
        }
        ++i;
    }

    // 5. Exactly one Transform, at index 0.
    int transformCount = 0;
    // Counted before the merge, which removes the extra entries, so the message afterwards can
    // still tell that there were several.
    for (const ComponentPair& pair : m_Component)
        if (pair.classID == ClassID(Transform) || pair.classID == ClassID(RectTransform))
            ++transformCount;
    EnsureSingleTransform(false, false);
    if (transformCount > 1)
        LogForGameObject(IsPersistent() ? "Prefab has multiple Transform components! Removing them automatically "
                                          "would not be safe."
                                        : "GameObject has multiple Transform components! Merged into single one.",
                         *this);
}

static bool IsTransformEntry(const GameObject::ComponentPair& pair)
{
    return pair.classID == ClassID(Transform) || pair.classID == ClassID(RectTransform);
}

// Merges all Transforms into one and moves it to index 0. It returns true only if exactly one was
// found; merging two or adding a missing one gives false although the list is then in order.
bool GameObject::EnsureSingleTransform(bool preferPlainTransform, bool allowPersistentChanges)
{
    int found = 0;
    Transform* kept = nullptr;
    bool mergedDifferentClasses = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        if (!IsTransformEntry(m_Component[i]) || !m_Component[i].component)
        {
            ++i;
            continue;
        }
        Transform* current = static_cast<Transform*>(m_Component[i].component);
        ++found;
        if (!kept)
        {
            kept = current;
            ++i;
            continue;
        }
        // A persistent object is left as it is at the second Transform, before any merge and also
        // before the move to index 0.
        if (IsPersistent() && !allowPersistentChanges)
            return false;
        const bool sameClass = current->GetCachedClassID() == kept->GetCachedClassID();
        // Once two different classes have been merged the choice of class is settled, so further
        // Transforms go into the kept one whatever their class.
        if (sameClass || mergedDifferentClasses)
        {
            kept->MergeFrom(*current, false);
            RemoveEntry(i);
            DeleteObject(current);
            continue;
        }
        mergedDifferentClasses = true;
        if (kept->GetCachedClassID() == ClassID(RectTransform) && !preferPlainTransform)
        {
            kept->MergeFrom(*current, true);
            RemoveEntry(i);
            DeleteObject(current);
            continue;
        }
        // Here the later Transform takes over: the kept one is plain, or it is a RectTransform and
        // preferPlainTransform is set. In [Transform, A, RectTransform] with i=2, entry 0 is
        // removed, leaving [A, RectTransform], and i=2 is already the next position to look at.
        current->MergeFrom(*kept, true);
        const int keptIndex = GetComponentIndex(kept);
        DeleteObject(kept);
        RemoveEntry(size_t(keptIndex));
        kept = current;
        // The entry at i moved down by one with the removal before it.
    }

    if (kept)
    {
        const int index = GetComponentIndex(kept);
        if (index > 0)
        {
            // The entries before it shift up by one instead of being swapped, so the other
            // components keep their order: [A, B, T] becomes [T, A, B].
            ComponentListChanged();
            const ComponentPair pair = m_Component[size_t(index)];
            for (int i = index; i > 0; --i)
                m_Component[size_t(i)] = m_Component[size_t(i - 1)];
            m_Component[0] = pair;
        }
        return found == 1;
    }

    LogForGameObject("Transform component could not be found on game object. Adding one!", *this);
    Component* added = AddComponentWithRequirements(*this, ClassID(Transform), nullptr, nullptr);
    // Adding can fail, which gives -1 and skips the move. A new Transform in a list with other
    // components is not yet first and is moved like the one above.
    const int index = added ? GetComponentIndex(added) : -1;
    if (index > 0)
    {
        ComponentListChanged();
        const ComponentPair pair = m_Component[size_t(index)];
        for (int i = index; i > 0; --i)
            m_Component[size_t(i)] = m_Component[size_t(i - 1)];
        m_Component[0] = pair;
    }
    return false;
}
} // namespace Orvex

// Creates the lists at class start-up rather than at the first activation.
void InitializeClass_GameObject() { GetActiveGameObjectLists(); }

void CleanupClass_GameObject()
{
    // The nodes are unlinked before the sentinels they point to are freed. Resetting the pointer
    // lets a later start-up create new lists.
    if (Orvex::s_ActiveLists)
    {
        Orvex::UnlinkAll(Orvex::s_ActiveLists->tagged);
        Orvex::UnlinkAll(Orvex::s_ActiveLists->untagged);
        ORVEX_DELETE(Orvex::s_ActiveLists, kMemBaseObject);
        Orvex::s_ActiveLists = nullptr;
    }
    DestroyMessageHandler();
    // The rule tables expand over the registered classes, which the next start-up may change.
    CleanupComponentRequirements();
}
