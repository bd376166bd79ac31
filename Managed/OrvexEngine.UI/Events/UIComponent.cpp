/*
 * Declares the abstract base component with its overridable operations and finds their
 * method-table slots by name. One name table serves both the declaration and the lookup, so a hook
 * added to it must be added to UIComponentSlot at the same position.
 */
#include "Managed/OrvexEngine.UI/Events/UIComponent.h"

#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include <iterator>
#include <string_view>

#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
// Indexed by UIComponentSlot, so the order must match the enum: IsActive has the value 5 and its
// name stands at index 5.
const char* const kSlotNames[] = {"Awake",
                                  "OnEnable",
                                  "Start",
                                  "OnDisable",
                                  "OnDestroy",
                                  "IsActive",
                                  "OnRectTransformDimensionsChange",
                                  "OnBeforeTransformParentChanged",
                                  "OnTransformParentChanged",
                                  "OnDidApplyAnimationProperties",
                                  "OnCanvasGroupChanged",
                                  "OnCanvasHierarchyChanged"};

void Nothing(UIComponent*) {}

bool IsActiveAndEnabled(UIComponent* self)
{
    return Behaviour_get_isActiveAndEnabled(self);
}
} // namespace

int32_t UIComponent_Slot(UIComponentSlot slot)
{
    // The first call resolves the whole table inside a static initializer, which C++ runs once;
    // later calls only index it.
    static int32_t s_Slots[std::size(kSlotNames)] = {};
    static const bool s_Found = [] {
        for (size_t i = 0; i < std::size(kSlotNames); ++i)
            s_Slots[i] = quarn_virtual_slot(QuarnClassOf<UIComponent>, kSlotNames[i], 0);
        return true;
    }();
    (void)s_Found;
    return s_Slots[static_cast<size_t>(slot)];
}

bool UIComponent_IsActive(UIComponent* self)
{
    return quarn_call_virtual<bool>(UIComponent_Slot(UIComponentSlot::IsActive), self);
}

bool UIComponent_IsDestroyed(UIComponent* self)
{
    return IsNullObject(self);
}

void DeclareUIComponent(QuarnImage* image)
{
    QuarnClassBuilder b = QuarnDeclareClass<UIComponent>(image, "OrvexEngine.UI", "UIComponent");
    b.Parent(QuarnClassOf<MonoBehaviour>).Flags(kQuarnTypePublic | kQuarnTypeAbstract);
    for (const char* name : kSlotNames)
    {
        // Comparing through string_view checks the text, where == on two char pointers would
        // compare addresses. IsActive is the one hook with a result, so the empty body would not
        // do for it.
        if (std::string_view(name) == "IsActive")
            b.Virtual(name, &IsActiveAndEnabled);
        else
            b.Virtual(name, &Nothing, kQuarnMethodFamily);
    }
    b.Method("IsDestroyed", &UIComponent_IsDestroyed);
}
} // namespace OrvexEngine::UI
