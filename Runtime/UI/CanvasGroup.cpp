/*
 * Keeps one alpha and the interaction flags for the UI under a GameObject, and broadcasts a
 * message to the hierarchy when they may need reading again. Loading, SetAlpha, the manager add
 * and remove calls and hierarchy moves all funnel into Notify. The effective alpha is not cached:
 * GetAlphaBetween works it out on request by walking up the parents.
 */
#include "Runtime/UI/CanvasGroup.h"

#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(CanvasGroup, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(CanvasGroup)

namespace
{
float ClampAlpha(float alpha)
{
    // NaN fails both tests and passes through.
    if (alpha < 0.0f)
        return 0.0f;
    if (alpha > 1.0f)
        return 1.0f;
    return alpha;
}
} // namespace

CanvasGroup::CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
    m_Enabled = 1;
}

void CanvasGroup::Reset()
{
    Super::Reset();
    m_Alpha = 1.0f;
    m_Interactable = true;
    m_BlocksRaycasts = true;
    m_IgnoreParentGroups = false;
}

void CanvasGroup::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Silent only when bits 1 and 4 are both set: 5 and 7 send nothing, while 0, 1 and 4 notify.
    if ((awakeMode & 5) != 5)
        Notify();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Transfer writes m_Alpha without going through SetAlpha, so the range is restored here.
    m_Alpha = ClampAlpha(m_Alpha);
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = ClampAlpha(alpha);
    Notify();
}

void CanvasGroup::Notify()
{
    if (!IsAttached() || !GetGameObject().IsActive())
        return;
    Transform* transform = GetGameObject().GetTransformPtr();
    if (!transform)
        return;
    MessageData data;
    transform->BroadcastMessageToHierarchy(kOnCanvasGroupChanged, data);
}

float CanvasGroup::GetAlphaBetween(Transform* start, Transform* stop, float inherited)
{
    float alpha = 1.0f;
    for (Transform* t = start; t && t != stop; t = t->GetParent())
    {
        if (!t->IsAttached())
            continue;
        auto* group = static_cast<CanvasGroup*>(t->GetGameObject().FindComponentOfExactClass(ClassID(CanvasGroup)));
        // A disabled group is passed over whole: neither its alpha nor its ignore flag counts.
        if (!group || !group->GetEnabled())
            continue;
        alpha *= group->m_Alpha;
        // The group's own alpha is already in the product. With 0.5 at start, 0.8 above it and
        // inherited 0.5 the result is 0.2; if the 0.8 group ignores its parents, it is 0.4.
        if (group->m_IgnoreParentGroups)
            return alpha;
    }
    return alpha * inherited;
}

namespace
{
void GroupHierarchyMoved(Object* receiver, int, MessageData&) { static_cast<CanvasGroup*>(receiver)->Notify(); }
} // namespace

void InitializeClass_CanvasGroup()
{
    RegisterMessageHandler(ClassID(CanvasGroup), kTransformParentChanged, GroupHierarchyMoved, 0);
    RegisterMessageHandler(ClassID(CanvasGroup), kTransformChildrenChanged, GroupHierarchyMoved, 0);
}

void CleanupClass_CanvasGroup() {}
