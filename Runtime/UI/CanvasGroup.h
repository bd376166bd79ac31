#pragma once
// CanvasGroup: one alpha and the interaction flags for the UI subtree below its GameObject.
// The canvas side multiplies the enabled groups' alphas into its elements; the flags are only
// stored and reported to the UI toolkit.
#include "Runtime/Objects/Behaviour.h"

namespace Orvex
{
class Transform;
}
using Orvex::Transform;

class CanvasGroup : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour)

    CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override { Notify(); }
    void RemoveFromManager() override { Notify(); }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Alpha, "m_Alpha", 2048);
        transfer.Transfer(m_Interactable, "m_Interactable");
        transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
        transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
        transfer.Align();
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

    float GetAlpha() const { return m_Alpha; }
    /// Clamped to 0 ... 1 (NaN passes); an equal value sends nothing.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value) { m_Interactable = value; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value) { m_BlocksRaycasts = value; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value) { m_IgnoreParentGroups = value; }

    /// The product of the enabled groups' alphas from start up to (not including) stop,
    /// times inherited; a group that ignores parent groups ends the walk without inherited.
    static float GetAlphaBetween(Transform* start, Transform* stop, float inherited);

    /// "OnCanvasGroupChanged" to the hierarchy when the GameObject is active.
    void Notify();

private:
    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

void RegisterClass_CanvasGroup();
void InitializeClass_CanvasGroup();
void CleanupClass_CanvasGroup();
