/*
 * Exposes a canvas group's alpha and interaction flags by forwarding each call to the native
 * engine through accessors built from the table below. The raycast filter is the one method with
 * logic of its own, and it reuses the blocksRaycasts getter. DeclareCanvasGroup registers the
 * functions with the runtime.
 */
#include "Managed/OrvexEngine/CanvasGroup.h"

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_CANVAS_GROUP_INTERNAL_CALLS(X)                                                                 \
    X(GetAlpha, "OrvexEngine.CanvasGroup::get_alpha()", float (*)(CanvasGroup*))                             \
    X(SetAlpha, "OrvexEngine.CanvasGroup::set_alpha(System.Single)", void (*)(CanvasGroup*, float))          \
    X(GetInteractable, "OrvexEngine.CanvasGroup::get_interactable()", bool (*)(CanvasGroup*))                \
    X(GetBlocksRaycasts, "OrvexEngine.CanvasGroup::get_blocksRaycasts()", bool (*)(CanvasGroup*))            \
    X(GetIgnoreParentGroups, "OrvexEngine.CanvasGroup::get_ignoreParentGroups()", bool (*)(CanvasGroup*))

namespace
{
// Generates one accessor per row, each returning the typed native function pointer that the
// wrappers then call.
ORVEX_CANVAS_GROUP_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

float CanvasGroup_get_alpha(CanvasGroup* self) { return GetAlpha()(self); }
// Passes alpha on without limiting it to the range 0 to 1.
void CanvasGroup_set_alpha(CanvasGroup* self, float value) { SetAlpha()(self, value); }
bool CanvasGroup_get_interactable(CanvasGroup* self) { return GetInteractable()(self); }
bool CanvasGroup_get_blocksRaycasts(CanvasGroup* self) { return GetBlocksRaycasts()(self); }
bool CanvasGroup_get_ignoreParentGroups(CanvasGroup* self) { return GetIgnoreParentGroups()(self); }

bool CanvasGroup_IsRaycastLocationAccepted(CanvasGroup* self, Vector2, Camera*)
{
    // Goes through the getter, so the flag is read afresh from the native side on each query. With
    // the flag off, the answer is false for every screen point.
    return CanvasGroup_get_blocksRaycasts(self);
}

void DeclareCanvasGroup(QuarnImage* image)
{
    // The interaction flags are registered with getters alone, so alpha is the one property that
    // can be set through this binding.
    QuarnDeclareClass<CanvasGroup>(image, "OrvexEngine", "CanvasGroup")
        .Parent(QuarnClassOf<Behaviour>)
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Method("get_alpha", &CanvasGroup_get_alpha)
        .Method("set_alpha", &CanvasGroup_set_alpha)
        .Method("get_interactable", &CanvasGroup_get_interactable)
        .Method("get_blocksRaycasts", &CanvasGroup_get_blocksRaycasts)
        .Method("get_ignoreParentGroups", &CanvasGroup_get_ignoreParentGroups)
        .Method("IsRaycastLocationAccepted", &CanvasGroup_IsRaycastLocationAccepted);
}
} // namespace OrvexEngine
