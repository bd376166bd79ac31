/*
 * Turns elements being enabled and disabled into queued instance IDs, which ApplyPendingChanges
 * later replays into the ordered set. With no list alive the change is dropped.
 */
#include "Runtime/Camera/GUIElement.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(GUIElement, Behaviour)

namespace
{
GUIElementList* s_ElementList = nullptr;
}

// Enabled and not yet added, as every Behaviour starts.
GUIElement::GUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

void GUIElement::AddToManager()
{
    if (s_ElementList)
        s_ElementList->QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (s_ElementList)
        s_ElementList->QueueRemove(GetInstanceID());
}

void GUIElementList::ApplyPendingChanges()
{
    // Replayed in order, so add, remove, add of ID 5 leaves it in. A repeated add or a remove of
    // an absent ID changes nothing.
    for (const PendingChange& change : m_Pending)
    {
        if (change.add)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_Pending.clear();
}

GUIElementList* GetGUIElementListPtr()
{
    return s_ElementList;
}

void CreateGUIElementList()
{
    if (!s_ElementList)
        s_ElementList = ORVEX_NEW(GUIElementList, kMemDefault)();
}

void DestroyGUIElementList()
{
    if (s_ElementList)
        ORVEX_DELETE(s_ElementList, kMemDefault);
    s_ElementList = nullptr;
}
