/*
 * Keeps a component's manager membership in step with its enabled switch and its GameObject's
 * activity. SetEnabled and AwakeAfterLoad go through UpdateEnabledState, which compares the wanted
 * state with m_AddedToManager and calls a subclass hook only on a change, while Deactivate leaves
 * directly. InitializeClass_Behaviour has to run before a hook can use the managers.
 */
#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Behaviour, Component)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Behaviour)

Behaviour::Behaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_Enabled(1), m_AddedToManager(0)
{
}

bool Behaviour::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject && gameObject->IsActive();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    if (active)
    {
        if ((m_AddedToManager != 0) == (m_Enabled != 0))
            return;
        if (m_Enabled)
        {
            // The flag changes before the hook runs, so IsAddedToManager already gives the new
            // state inside it.
            SetAddedToManager(true);
            AddToManager();
            return;
        }
    }
    else if (!m_AddedToManager)
    {
        return;
    }
    // Reached only by a member that is added but now disabled or inactive.
    SetAddedToManager(false);
    RemoveFromManager();
}

void Behaviour::SetAddedToManager(bool added)
{
    m_AddedToManager = added ? 1 : 0;
    GameObject::BehaviourStateChanged();
}

void Behaviour::AwakeAfterLoad(int awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::Deactivate(int deactivateMode)
{
    if (!m_AddedToManager)
        return;
    SetAddedToManager(false);
    RemoveFromManager();
}

void InitializeClass_Behaviour()
{
    CreateBehaviourManagers();
}

void CleanupClass_Behaviour()
{
    DestroyBehaviourManagers();
}
