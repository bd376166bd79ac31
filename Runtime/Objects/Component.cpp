/*
 * Keeps a component's link to its GameObject and sends name calls and messages through it; while
 * unattached, the class name stands in and the other calls do nothing. The link is a plain pointer
 * set from outside, so it can disagree with the GameObject's own list, which CheckConsistency
 * repairs.
 */
#include "Runtime/Objects/Component.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Component, EditorExtension)

namespace Orvex
{
Component::Component(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr)
{
}

Component::~Component() {}

void Component::SetCachedScriptingObject(void* wrapper)
{
    EditorExtension::SetCachedScriptingObject(wrapper);
    // Not while the object is unregistered: the player's last pass frees objects in ID order,
    // a GameObject before its components.
    if (m_GameObject && GetInstanceID() != 0)
        m_GameObject->ComponentListChanged();
}

template <class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Code that copies in memory has to set the owner itself, as CloneGameObjectShell does.
    if (!transfer.IsPerformingCopyInMemory())
        transfer.Transfer(m_GameObject, "m_GameObject", kMetaFlagsHierarchyReference);
}
ORVEX_INSTANTIATE_TRANSFER(Component)

void Component::CheckConsistency()
{
    // A negative index means the GameObject's list lacks this component. An unattached component
    // has nothing to repair.
    if (!m_GameObject || m_GameObject->GetComponentIndex(this) >= 0)
        return;
    LogMessage(FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName())
                   .c_str(),
               0, "", __LINE__, kError, m_GameObject->GetInstanceID());
    m_GameObject->AddComponentInternal(this);
}

const char* Component::GetName() const { return m_GameObject ? m_GameObject->GetName() : GetClassName(); }

void Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

void Component::SendMessageToGameObject(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject)
        m_GameObject->SendMessageToComponents(message, data);
}
} // namespace Orvex
