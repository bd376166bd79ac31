#pragma once
// Behaviour: a component with an enabled switch that takes part in the per-frame update.
// It is "added" exactly while enabled and its GameObject is active; entering and leaving
// that state calls AddToManager and RemoveFromManager, where each subclass joins or
// leaves whatever list, registry or kit object it uses.
#include <cstdint>

#include "Runtime/Objects/Component.h"

class Behaviour : public Component
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(Behaviour, Component)

    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Component's awake, then joins or leaves the managers by the GameObject's state.
    void AwakeAfterLoad(int awakeMode) override;
    void Deactivate(int deactivateMode) override;

    // ---- added operations, in table order ----
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool enabled);
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool GetEnabled() const { return m_Enabled != 0; }
    /// Enabled and on an active GameObject (the scripting API's isActiveAndEnabled).
    bool IsAddedToManager() const { return m_AddedToManager != 0; }
    void UpdateEnabledState(bool active);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The remapping kind skips plain data, so it visits only the Component part.
        Super::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled", 0x0101);
        transfer.Align();
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

protected:
    bool IsGameObjectActive() const;
    /// m_AddedToManager's every change after construction goes through here: the owner's
    /// behaviour-state version moves with it.
    void SetAddedToManager(bool added);

    uint8_t m_Enabled;
    uint8_t m_AddedToManager;
};

void RegisterClass_Behaviour();
/// Creates the four behaviour managers; the class clean-up destroys them.
void InitializeClass_Behaviour();
void CleanupClass_Behaviour();
