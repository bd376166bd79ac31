#pragma once
// GUIElement: the abstract base of screen-space GUI components on game objects, and the one
// global list of the enabled ones that a camera's GUILayer draws. Enabling and disabling only
// queue a change; the list takes it in at the next GUILayer render. Main thread only.
#include <cstdint>
#include <functional>
#include <set>

#include "Runtime/Camera/GUIPoolAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Behaviour.h"

class GUIElement : public Behaviour
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(GUIElement, Behaviour)

    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Queue an add or a remove of this element in the GUI element list.
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- added operations, in table order ----
    /// Draws the element into the camera's pixel rectangle.
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    /// The element's rectangle in screen pixels for the camera's pixel rectangle.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
};

void RegisterClass_GUIElement();

/// The registered elements by instance ID, ascending, and the changes queued since the last
/// render, applied in the order they came.
class GUIElementList
{
public:
    typedef std::set<int32_t, std::less<int32_t>, GUIPoolStlAllocator<int32_t>> Elements;

    void QueueAdd(int32_t instanceID) { m_Pending.push_back(PendingChange{true, instanceID}); }
    void QueueRemove(int32_t instanceID) { m_Pending.push_back(PendingChange{false, instanceID}); }
    void ApplyPendingChanges();
    const Elements& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    struct PendingChange
    {
        bool add;
        int32_t instanceID;
    };
    static_assert(sizeof(PendingChange) == 8);

    Elements m_Elements;
    dynamic_array<PendingChange> m_Pending{kMemDefault};
};

/// Made at start-up by GUILayer's class registration, destroyed at clean-up; null outside.
GUIElementList* GetGUIElementListPtr();
void CreateGUIElementList();
void DestroyGUIElementList();
