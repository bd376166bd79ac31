#pragma once
// GameObject: a named, tagged, layered container of components, switched on and off as a
// whole. Index 0 of the component list is the Transform once the object is consistent.
//
// Index of this file
//   - the component list and its lookups
//   - activation: the cached active-in-hierarchy state and the activation walk
//   - messages and the message mask
//   - the two lists of active GameObjects (tagged, untagged)
#include <cstdint>
#include <memory>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/SharedNameString.h"
#include "Runtime/Objects/Transform.h"

struct MessageIdentifier;

namespace Orvex
{
class Transform;
}
using Orvex::Transform;

namespace Orvex
{

/// What the scripting layer keeps per GameObject between calls (its event handlers by
/// receiver); it holds while the component list's version does.
struct GameObjectScriptingCache
{
    virtual ~GameObjectScriptingCache() = default;
};

class GameObject : public EditorExtension
{
    ORVEX_DECLARE_OBJECT_CLASS(GameObject, EditorExtension)

public:
    struct ComponentPair
    {
        ClassIDType classID;
        Component* component;

        static const char* GetTypeString() { return "pair"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(classID, "first");
            transfer.Transfer(component, "second");
        }
    };
    typedef dynamic_array<ComponentPair> Container;

    /// Membership in one of the two circular lists of active GameObjects.
    struct ActiveListNode
    {
        ActiveListNode* prev = nullptr;
        ActiveListNode* next = nullptr;
        GameObject* owner = nullptr;
        bool IsInList() const { return next != nullptr; }
        void InsertBefore(ActiveListNode& position);
        void RemoveFromList();
    };

    static constexpr uint8_t kActiveNotComputed = 255;

    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GameObject() override;

    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(int flags) override;

    /// Layout version 4: "m_Component" (left out of in-memory copies), "m_Layer", "m_Name",
    /// "m_Tag", "m_IsActive". Instantiated for the six kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- components ----
    int GetComponentCount() const { return int(m_Component.size()); }
    Component& GetComponentAtIndex(int index) const { return *m_Component[size_t(index)].component; }
    ClassIDType GetComponentClassIDAtIndex(int index) const { return m_Component[size_t(index)].classID; }
    /// Whoever takes the list to change it may add, remove or reorder: the version moves.
    Container& GetComponentContainerInternal()
    {
        ComponentListChanged();
        return m_Component;
    }
    const Container& GetComponentContainerInternal() const { return m_Component; }
    /// Moves whenever the list changes (add, remove, reorder, a load) or a listed component's
    /// managed object is bound or released.
    uint32_t GetComponentListVersion() const { return m_ComponentListVersion; }
    void ComponentListChanged()
    {
        ++m_ComponentListVersion;
        ++s_AnyComponentListVersion;
    }
    /// Moves with every object's component list version: what is kept of many objects'
    /// components holds while it stands, with no object read.
    static uint32_t GetAnyComponentListVersion() { return s_AnyComponentListVersion; }
    /// Moves whenever any behaviour joins or leaves its manager (its active-and-enabled state),
    /// so that what is filtered by that state can be kept between changes. One count for every
    /// object: a behaviour changing state does not follow its owner pointer, which a component
    /// read with a stale owner still holds while it is torn down.
    static uint32_t GetBehaviourStateVersion() { return s_BehaviourStateVersion; }
    static void BehaviourStateChanged() { ++s_BehaviourStateVersion; }
    /// Moves whenever any transform's parent or child list changes (a reparent, a sibling
    /// move, a child added or removed, a load) or any object's activity may have changed, so
    /// that what is kept of a tree's shape holds while it stands.
    static uint32_t GetHierarchyVersion() { return s_HierarchyVersion; }
    static void HierarchyChanged() { ++s_HierarchyVersion; }
    GameObjectScriptingCache* GetScriptingCache() const { return m_ScriptingCache.get(); }
    void SetScriptingCache(std::unique_ptr<GameObjectScriptingCache> cache) { m_ScriptingCache = std::move(cache); }

    /// The first component of class Transform or RectTransform. Inline: hover walks and
    /// neighbour searches ask it of every object they pass.
    Transform* GetTransformPtr() const
    {
        for (const ComponentPair& pair : m_Component)
            if (pair.classID == ClassID(Transform) || pair.classID == ClassID(RectTransform))
                return static_cast<Transform*>(pair.component);
        return nullptr;
    }
    Transform& GetTransform() const { return *GetTransformPtr(); }
    Component* FindComponentOfExactClass(ClassIDType classID) const;
    Component* FindComponentDerivedFrom(ClassIDType classID) const;
    /// For class 114 the first script component whose script class is the script's class or
    /// derives from it (null without a script or its class); otherwise FindComponentDerivedFrom.
    Component* FindComponentWithScript(ClassIDType classID, Object* script) const;
    int CountDerivedComponents(ClassIDType classID) const;
    /// The first component deriving from any class in the list; the list comes from the
    /// component rules.
    Component* FindConflictingComponent(const ClassIDType* conflicts, int count) const;
    int GetComponentIndex(const Component* component) const;

    /// Appends and awakes (as active when the GameObject is); no checks at this level.
    void AddComponentInternal(Component* component);
    /// Appends and attaches only.
    void AddComponentWithoutAwake(Component* component);
    void RemoveComponentAtIndex(int index);

    // ---- properties ----
    uint32_t GetLayer() const { return m_Layer; }
    /// Refuses 32 and above with its error.
    void SetLayer(uint32_t layer);
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    bool IsSelfActive() const { return m_IsActive != 0; }
    /// Active in the hierarchy: own switch on, not persistent, and the parent active.
    /// Inline while cached: every update call asks.
    bool IsActive() const
    {
        return m_IsActiveCached != kActiveNotComputed ? m_IsActiveCached != 0 : ComputeIsActive();
    }
    /// True when active in the hierarchy is known to be so without computing it.
    bool IsActiveAndCached() const { return m_IsActiveCached == 1; }
    /// For a walk that will test IsActive on many objects: fetches the line holding the flag.
    void PrefetchActivity() const { __builtin_prefetch(&m_IsActiveCached); }
    void SetActive(bool active);
    void Activate();
    void Deactivate(int deactivateMode);
    void ActivateAfterParentChange();
    bool IsActivating() const { return m_ActivationRunning != 0; }
    bool IsDestroying() const { return m_IsDestroying != 0; }

    // ---- messages ----
    void SendMessageToComponents(const MessageIdentifier& message, MessageData& data);
    bool HasMessageReceiver(const MessageIdentifier& message) const;
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateMessageMask();
    void ComputeMessageMask();

    // ---- other ----
    void UpdateActiveGameObjectList();
    void PrepareForDestroy();
    void CopyBasicFieldsTo(GameObject& destination) const;
    /// Keeps exactly one Transform at index 0; true when exactly one was found.
    bool EnsureSingleTransform(bool preferPlainTransform, bool allowPersistentChanges);
    ActiveListNode& GetActiveListNode() { return m_ActiveListNode; }

private:
    bool ComputeIsActive() const;
    friend class ActivationQueue;
    void ActivateRecursively(int deactivateMode);
    void ActivateAwakeRecursively(int deactivateMode, class ActivationQueue& queue);
    void RemoveEntry(size_t index);
    void FixUpReadComponentList();

    Container m_Component;
    uint32_t m_ComponentListVersion = 0;
    inline static uint32_t s_BehaviourStateVersion = 0;
    inline static uint32_t s_AnyComponentListVersion = 0;
    inline static uint32_t s_HierarchyVersion = 0;
    std::unique_ptr<GameObjectScriptingCache> m_ScriptingCache;
    uint32_t m_Layer;
    uint16_t m_Tag;
    uint8_t m_IsActive;
    mutable uint8_t m_IsActiveCached;
    uint8_t m_IsDestroying;
    uint8_t m_ActivationRunning;
    uint32_t m_SupportedMessages;
    SharedNameString m_Name;
    ActiveListNode m_ActiveListNode;
};

/// The two circular lists of active GameObjects: tag other than 0, and tag 0.
struct ActiveGameObjectLists
{
    GameObject::ActiveListNode tagged;
    GameObject::ActiveListNode untagged;
    ActiveGameObjectLists();
};

/// Created by the GameObject class's initialisation (on demand before it).
ActiveGameObjectLists& GetActiveGameObjectLists();
} // namespace Orvex

using Orvex::ActiveGameObjectLists;
using Orvex::GameObject;
using Orvex::GameObjectScriptingCache;
using Orvex::GetActiveGameObjectLists;

void RegisterClass_GameObject();
void InitializeClass_GameObject();
/// Frees the active lists and the message handler.
void CleanupClass_GameObject();
