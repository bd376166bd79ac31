#pragma once
// Component: the base of everything attached to exactly one GameObject.
#include <cstdint>

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageData.h"

namespace Orvex
{
class GameObject;
}
using Orvex::GameObject;
struct MessageIdentifier;

/// Awake modes passed to Object::AwakeAfterLoad.
enum AwakeFromLoadMode : int32_t
{
    kDefaultAwakeFromLoad = 0,   ///< a plain load or creation
    kDidLoadFromDisk = 3,        ///< read from a file
    kInstantiateOrCreate = 4,    ///< created or cloned at run time
    kActivateAwakeFromLoad = 8,  ///< woken because its GameObject became active
};

/// Modes passed to Component::Deactivate.
enum DeactivateOperation : int32_t
{
    kNormalDeactivate = 0,
};

namespace Orvex
{
class Component : public EditorExtension
{
    ORVEX_DECLARE_OBJECT_CLASS(Component, EditorExtension)

    Component(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Component() override;

    void AwakeAfterLoad(int awakeMode) override {}
    /// An attached component its GameObject does not list is added to that list.
    void CheckConsistency() override;
    /// The GameObject's name, or the class name while unattached.
    const char* GetName() const override;
    void SetName(const char* name) override;
    /// Also moves the GameObject's component list version: what the scripting layer cached
    /// of the component's managed object is stale.
    void SetCachedScriptingObject(void* wrapper) override;

    /// "m_GameObject", left out of in-memory copies. Instantiated for the six kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- added operations, in table order ----
    /// OR of the message bits this component wants its GameObject to track.
    virtual uint32_t GetSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(uint32_t mask) {}
    virtual void OnBeforeDestroy() {}
    virtual void Deactivate(int deactivateMode) {}

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    bool IsAttached() const { return m_GameObject != nullptr; }
    /// Only the GameObject's list operations and the consistency repair set this.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    /// The message on the component's GameObject; nothing when unattached.
    void SendMessageToGameObject(const MessageIdentifier& message, MessageData& data);

private:
    GameObject* m_GameObject;
};
} // namespace Orvex

using Orvex::Component;
