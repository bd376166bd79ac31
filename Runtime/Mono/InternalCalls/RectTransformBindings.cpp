#include "Runtime/Mono/InternalCalls/RectTransformBindings.h"

#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"

namespace
{
RectTransform& Resolve(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<RectTransform>(self);
}
} // namespace

void RectTransform_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out)
{
    *out = Resolve(self).GetRect();
}
void Selectable_CUSTOM_INTERNAL_CALL_WorldRectCentre(ScriptingObjectPtr component, Vector3f* out)
{
    GameObject* gameObject = ResolveScriptingWrapper<Component>(component)->GetGameObjectPtr();
    if (!gameObject)
        RaiseOrvexException("The component is not attached to any game object!");
    Transform* transform = gameObject->GetTransformPtr();
    if (!transform)
        RaiseNullReferenceExceptionForWrapper(nullptr);
    Vector3f centre(0, 0, 0);
    if (transform->GetCachedClassID() == ClassID(RectTransform))
    {
        const Rectf& r = static_cast<RectTransform*>(transform)->GetRect();
        centre = Vector3f(r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f);
    }
    *out = transform->TransformPoint(centre);
}

bool ScrollRect_CUSTOM_INTERNAL_CALL_SameBoundsInputs(ScriptingObjectPtr content, ScriptingObjectPtr view,
                                                      ScrollBoundsInputs* recorded)
{
    ScrollBoundsInputs now{0, 0, 0, 0};
    const auto* c = static_cast<const Transform*>(GetCachedPtrFromScriptingObject(content));
    const auto* v = static_cast<const Transform*>(GetCachedPtrFromScriptingObject(view));
    // A write still pending above either has moved no version yet.
    if (c && v && !c->HasPendingChangesInChain() && !v->HasPendingChangesInChain())
        now = ScrollBoundsInputs{c->GetInstanceID(), v->GetInstanceID(), c->GetChangeVersion(), v->GetChangeVersion()};
    const bool same = now.contentID != 0 && now.contentID == recorded->contentID && now.viewID == recorded->viewID &&
                      now.contentVersion == recorded->contentVersion && now.viewVersion == recorded->viewVersion;
    *recorded = now;
    return same;
}

void RectTransform_CUSTOM_GetWorldCornersInternal(ScriptingObjectPtr self, Vector3f* corners)
{
    RectTransform& transform = Resolve(self);
    const Rectf r = transform.GetRect();
    corners[0] = Vector3f(r.x, r.y, 0);
    corners[1] = Vector3f(r.x, r.y + r.height, 0);
    corners[2] = Vector3f(r.x + r.width, r.y + r.height, 0);
    corners[3] = Vector3f(r.x + r.width, r.y, 0);
    transform.TransformPoints(corners, 4);
}
void RectTransform_CUSTOM_INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetAnchorMin();
}
void RectTransform_CUSTOM_INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetAnchorMin(*value);
}
void RectTransform_CUSTOM_INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetAnchorMax();
}
void RectTransform_CUSTOM_INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetAnchorMax(*value);
}
void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetAnchoredPosition();
}
void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetAnchoredPosition(*value);
}
void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetSizeDelta();
}
void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetSizeDelta(*value);
}
void RectTransform_CUSTOM_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetPivot();
}
void RectTransform_CUSTOM_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetPivot(*value);
}
