#pragma once
// OrvexEngine.RectTransform: six native accessors and the layout arithmetic over them;
// every step reads and writes through the accessors, so the order of steps is the order of
// internal calls. RectTransformUtility lives in its own file.
#include <cstdint>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct RectTransform : Transform
{
};

enum RectTransformEdge : int32_t
{
    kEdgeLeft = 0,
    kEdgeRight = 1,
    kEdgeTop = 2,
    kEdgeBottom = 3,
};
enum RectTransformAxis : int32_t
{
    kAxisHorizontal = 0,
    kAxisVertical = 1,
};

struct ReapplyDrivenPropertiesTag;
/// RectTransform.ReapplyDrivenProperties (RectTransform).
using ReapplyDrivenProperties = EngineCallback<ReapplyDrivenPropertiesTag, RectTransform*>;

struct RectTransformStatics
{
    ReapplyDrivenProperties* reapplyDrivenProperties;
};
RectTransformStatics* RectTransform_Statics();

/// The static callback combined with (or without) the handler; the result must be of the
/// callback's type, else the invalid-cast exception and nothing stored.
void RectTransform_add_reapplyDrivenProperties(ReapplyDrivenProperties* value);
void RectTransform_remove_reapplyDrivenProperties(ReapplyDrivenProperties* value);
void RectTransform_SendReapplyDrivenProperties(RectTransform* driven);
/// The marshalling stub of ReapplyDrivenProperties: always raises not-supported.
void ReapplyDrivenProperties_MarshalToNative(ReapplyDrivenProperties* callback);

Rect RectTransform_get_rect(RectTransform* self);
Vector2 RectTransform_get_anchorMin(RectTransform* self);
void RectTransform_set_anchorMin(RectTransform* self, Vector2 value);
Vector2 RectTransform_get_anchorMax(RectTransform* self);
void RectTransform_set_anchorMax(RectTransform* self, Vector2 value);

// The position a scroll rect reads and writes several times a frame: inline, so that each
// access reaches the native side in one indirect call.
// slot, name, signature
#define ORVEX_RECT_TRANSFORM_INLINE_CALLS(X)                                                                 \
    X(GetAnchoredPosition, "OrvexEngine.RectTransform::INTERNAL_get_anchoredPosition(OrvexEngine.Vector2&)", \
      void (*)(RectTransform*, Vector2*))                                                                    \
    X(SetAnchoredPosition, "OrvexEngine.RectTransform::INTERNAL_set_anchoredPosition(OrvexEngine.Vector2&)", \
      void (*)(RectTransform*, Vector2*))
namespace RectTransformCalls
{
ORVEX_RECT_TRANSFORM_INLINE_CALLS(ORVEX_INTERNAL_CALL_INLINE_ACCESSOR)
}
inline Vector2 RectTransform_get_anchoredPosition(RectTransform* self)
{
    Vector2 value; // the call writes every field
    RectTransformCalls::GetAnchoredPosition()(self, &value);
    return value;
}
inline void RectTransform_set_anchoredPosition(RectTransform* self, Vector2 value)
{
    RectTransformCalls::SetAnchoredPosition()(self, &value);
}
Vector2 RectTransform_get_sizeDelta(RectTransform* self);
void RectTransform_set_sizeDelta(RectTransform* self, Vector2 value);
Vector2 RectTransform_get_pivot(RectTransform* self);
void RectTransform_set_pivot(RectTransform* self, Vector2 value);

void RectTransform_set_offsetMin(RectTransform* self, Vector2 value);
void RectTransform_set_offsetMax(RectTransform* self, Vector2 value);
void RectTransform_GetLocalCorners(RectTransform* self, QuarnArray* corners);
void RectTransform_GetWorldCorners(RectTransform* self, QuarnArray* corners);
void RectTransform_SetInsetAndSizeFromParentEdge(RectTransform* self, int32_t edge, float inset, float size);
void RectTransform_SetSizeWithCurrentAnchors(RectTransform* self, int32_t axis, float size);
Vector2 RectTransform_GetParentSize(RectTransform* self);
/// An existing RectTransform of exactly that class, else null.
RectTransform* AsExistingRectTransform(Transform* transform);

void DeclareRectTransform(QuarnImage* image);
} // namespace OrvexEngine
