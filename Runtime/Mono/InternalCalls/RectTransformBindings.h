#pragma once
// The rect transform's internal calls: its five stored vectors and the derived rectangle,
// values by address.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

void RectTransform_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out);
/// The navigation search's candidate place: the centre of the component's rect (the origin
/// when its transform is no rect transform) in world space, as the transform converts a point.
/// A destroyed component, or one without game object or transform, raises as reading its
/// transform and converting through it would.
void Selectable_CUSTOM_INTERNAL_CALL_WorldRectCentre(ScriptingObjectPtr component, Vector3f* out);
/// What a scroll rect's bounds are worked out from: the content and the view transforms and
/// their change versions. All zero while either is missing or destroyed, or a deferred write
/// on either chain is not yet sent.
struct ScrollBoundsInputs
{
    int32_t contentID;
    int32_t viewID;
    uint32_t contentVersion;
    uint32_t viewVersion;
};
/// Whether the inputs as they stand are the ones recorded (and nonzero); records them.
bool ScrollRect_CUSTOM_INTERNAL_CALL_SameBoundsInputs(ScriptingObjectPtr content, ScriptingObjectPtr view,
                                                      ScrollBoundsInputs* recorded);
/// The view's world-to-local matrix as last worked out (column after column) and what it was
/// worked out from: the view transform and its change version. All zero: nothing kept.
struct ScrollViewSpace
{
    int32_t viewID;
    uint32_t viewVersion;
    float worldToLocal[16];
};
/// The box in the view's space of the content's four world corners, each taken through the
/// view's world-to-local matrix, into box as a Bounds at the least corner grown to the greatest
/// one builds it. The matrix kept in space is used while the view's version stands and no
/// deferred write is pending on its chain; otherwise it is worked out again and kept. Either
/// transform destroyed: raises. With viewRect, the view's rect is read into it first; false,
/// with nothing read or worked out, when that rect would be computed on reading (all zero).
/// With recorded, the inputs are recorded into it last, as SameBoundsInputs records them.
bool ScrollRect_CUSTOM_INTERNAL_CALL_ContentBoxInView(ScriptingObjectPtr content, ScriptingObjectPtr view,
                                                      ScrollViewSpace* space, Rectf* viewRect, AABB* box,
                                                      ScrollBoundsInputs* recorded);
/// The rectangle's four corners in world space (bottom left, top left, top right, bottom right)
/// into corners[0..3], each as the transform converts a point.
void RectTransform_CUSTOM_GetWorldCornersInternal(ScriptingObjectPtr self, Vector3f* corners);
void RectTransform_CUSTOM_INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* out);
void RectTransform_CUSTOM_INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* out);
void RectTransform_CUSTOM_INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* out);
void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* out);
void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* out);
void RectTransform_CUSTOM_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* value);
