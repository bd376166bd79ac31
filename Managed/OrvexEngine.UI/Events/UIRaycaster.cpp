/*
 * Keeps the registry of raycasters in step with their enabled state and gives callers typed
 * functions for the virtual operations. Each of those finds its slot by name on its first call and
 * dispatches through the object's method table, so an override answers.
 */
#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"

#include <climits>

#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Events/RaycasterRegistry.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::UI
{
namespace
{
int32_t Slot(const char* name, int params = 0)
{
    return quarn_virtual_slot(QuarnClassOf<UIRaycaster>, name, params);
}
int32_t NoPriority(UIRaycaster*)
{
    return 0;
}
// No int32_t lies below this value, so a raycaster that keeps the default can never rank above one
// that returns its own number.
int32_t LowestPriority(UIRaycaster*)
{
    return INT32_MIN;
}
void Register(UIRaycaster* self)
{
    RaycasterRegistry_Add(self);
}
void Unregister(UIRaycaster* self)
{
    RaycasterRegistry_Remove(self);
}
} // namespace

void UIRaycaster_Cast(UIRaycaster* self, PointerEventRecord* record, QuarnList* results)
{
    // The number of parameters is part of the lookup, so it has to agree with the two declared for
    // Cast below.
    static const int32_t s_Slot = Slot("Cast", 2);
    quarn_call_virtual<void>(s_Slot, self, record, results);
}
Camera* UIRaycaster_get_rayCamera(UIRaycaster* self)
{
    static const int32_t s_Slot = Slot("get_rayCamera");
    return quarn_call_virtual<Camera*>(s_Slot, self);
}
int32_t UIRaycaster_get_sortOrderPriority(UIRaycaster* self)
{
    static const int32_t s_Slot = Slot("get_sortOrderPriority");
    return quarn_call_virtual<int32_t>(s_Slot, self);
}
int32_t UIRaycaster_get_renderOrderPriority(UIRaycaster* self)
{
    static const int32_t s_Slot = Slot("get_renderOrderPriority");
    return quarn_call_virtual<int32_t>(s_Slot, self);
}

void DeclareUIRaycaster(QuarnImage* image)
{
    // OnEnable and OnDisable override hooks whose base bodies are empty, so nothing is lost by not
    // calling them. A derived raycaster that overrides them must call these bodies itself, or it
    // is not registered.
    QuarnDeclareClass<UIRaycaster>(image, "OrvexEngine.UI", "UIRaycaster")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .Virtual("OnEnable", &Register, kQuarnMethodFamily)
        .Virtual("OnDisable", &Unregister, kQuarnMethodFamily)
        .Abstract("Cast", QuarnTypeRefOf<void>(),
                  {QuarnTypeRefOf<PointerEventRecord*>(),
                   QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UIRaycastHit>))})
        .Abstract("get_rayCamera", QuarnTypeRefOf<Camera*>(), {})
        .Virtual("get_priority", &NoPriority)
        .Virtual("get_sortOrderPriority", &LowestPriority)
        .Virtual("get_renderOrderPriority", &LowestPriority);
}
} // namespace OrvexEngine::UI
